// Code page 437, the PC's character set, and UTF-8: the one table of the
// characters and the one UTF-8 decoder, for the names the program shows and
// for the console on the host side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Each code's Unicode character, with the graphic forms of the control codes
// (as the text screen shows them). Code 0 shows as a blank.
extern const char32_t Cp437ToUnicode[256];

// The code page 437 code of a Unicode code point: the code itself below 128,
// 128-255 for the characters of the upper half, '?' for any other.
std::uint8_t Cp437FromCodePoint(char32_t codePoint);

// Writes the code point as UTF-8; returns the length.
int EncodeUtf8(char32_t codePoint, char out[4]);
// Appends the code point to out as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);
// Appends the character of a code page 437 code to out as UTF-8 (a control
// code as its glyph, code 0 as a blank).
inline void AppendCp437Character(std::string& out, std::uint8_t code) {
    AppendUtf8(out, Cp437ToUnicode[code]);
}
// Code page 437 bytes (a SAUCE field, a FILE_ID.DIZ, a console line) as
// UTF-8 text, every code as its character; with keepLineBreaks an LF stays a
// line break and a CR is left out. The one conversion every host uses.
std::string Cp437AsUtf8(std::string_view bytes, bool keepLineBreaks = false);
// The length a UTF-8 lead byte announces (1-4), 0 for a byte that cannot
// start a character (a continuation byte, C0, C1, F5-FF).
int Utf8LeadLength(std::uint8_t lead);
// Decodes the well-formed UTF-8 sequence of two or more bytes at bytes
// (overlong forms, surrogates and values past U+10FFFF are not); returns its
// length, or 0.
int DecodeUtf8(const std::uint8_t* bytes, int available, char32_t& codePoint);

// One character of a name or text the host gave: a well-formed UTF-8
// sequence stands for its character, unless that is a C1 control; any other
// byte is its code page 437 character, so a control code shows as its glyph.
// Returns how many bytes the character takes (at least 1; available > 0).
int DecodeHostCharacter(const std::uint8_t* bytes, int available, char32_t& character);

// The code page 437 glyph that shows the character starting at bytes (the
// names of packs and host files are UTF-8): a character the code page lacks,
// and a malformed one (its lead byte and the continuation bytes that follow
// it, up to the length it announced), show as '?'. Returns the bytes taken.
int Cp437GlyphOfUtf8(const std::uint8_t* bytes, int available, std::uint8_t& glyph);
