// The 8 x 16 text-mode font of the whole-piece pictures: a glyph for every
// code 0-255 of code page 437, drawn for this project (text_font.txt, made
// into text_font_table.cpp by tools/make_text_font).
#pragma once

#include <cstdint>

inline constexpr int TextFontWidth = 8;
inline constexpr int TextFontHeight = 16;

// A byte a glyph row, top row first; bit 7 is the leftmost pixel.
extern const std::uint8_t TextFontRows[256][16];

// The VGA's 9-pixel text font: codes C0h-DFh (the box-drawing and block
// characters that reach the cell's right edge) repeat their 8th column as
// the 9th, every other code leaves it paper.
inline bool RepeatsEighthColumn(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }
