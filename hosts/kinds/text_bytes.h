// Whether bytes read as text art. Art of this field is code page 437, where
// every byte from 20h up is a character; the control bytes it holds are CR,
// LF, TAB, ESC (its escape sequences), SUB (the end-of-file mark) and NULs
// (which some editors write for blank cells, up to a quarter of a file);
// other control bytes show up only now and then, as glyphs. Binary data is
// the other way round: about one byte in ten of compressed data is such a
// control byte, and the attribute bytes of text-mode pictures and fonts,
// and the opcodes of programs, are mostly below 20h.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextMarks {
    std::size_t bytes = 0;
    std::size_t nuls = 0;
    std::size_t stray = 0;         // control bytes but NUL, TAB, LF, CR, SUB and ESC
    std::size_t escapes = 0;       // ESC '[': the start of an escape sequence
    std::size_t pcboardCodes = 0;  // "@X" and two hex digits: PCBoard's colour codes
};

TextMarks CountTextMarks(const std::uint8_t* bytes, std::size_t count);

// Text: some bytes, at most one in twenty a stray control byte and at most
// two in five NULs. (The art calibrated on has at most one stray byte in a
// hundred and NULs in up to 23 %; compressed data and text-mode pictures
// have a stray byte in 10-50 %; UTF-16 text is half NULs.)
bool MarksAreText(const TextMarks& marks);
// PCBoard art: text whose PCBoard codes (two or more) outnumber its escape
// sequences.
bool MarksArePcboard(const TextMarks& marks);
