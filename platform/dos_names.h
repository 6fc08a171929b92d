// Names as DOS matches them: a letter and its capital are one letter (ASCII,
// and the code page 437 letters whose glyphs are the two forms of one letter,
// such as é 82h and É 90h), and "\" separates folders as "/" does. Two names
// match when their keys are equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The capital of a code page 437 letter; any other code is itself.
std::uint8_t Cp437Capital(std::uint8_t code);

// The key of a name given in code page 437 bytes, as a DOS program gives it.
std::string DosNameKey(const char* cp437, std::size_t length);

// The key of a name held as UTF-8 (a pack's entry, a host file): the key of
// the glyphs the selector shows for it.
std::string DosNameKeyOfUtf8(const std::string& utf8);

// Whether every byte of text is ASCII or part of a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);

// The keys a name given on DOS's side may match a UTF-8 name under: its bytes
// read as code page 437 and, when they are well-formed UTF-8 holding more
// than ASCII (a name typed in a UTF-8 terminal), the glyphs they show. The
// second is empty when there is no other reading.
struct DosNameKeys {
    std::string asCp437;
    std::string asUtf8;
};
DosNameKeys KeysOfGivenName(const std::string& given);
