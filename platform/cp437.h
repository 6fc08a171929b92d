// Code page 437 and UTF-8, for the host side of the console and for names.
#pragma once

extern const char32_t Cp437ToUnicode[256];

// Writes the code point as UTF-8 (code points below 10000h); returns the length.
int EncodeUtf8(char32_t codePoint, char out[4]);
// The length of the valid UTF-8 sequence of two or more bytes at bytes, or 0.
int Utf8SequenceLength(const unsigned char* bytes, int available);
