// The selector's caption font: 41 block-letter glyphs of 14 x 6 cells.
#pragma once

#include <cstdint>

// CaptionFont[slot][row - 1][column]: slots 0-40, rows 1-6, columns 0-13.
// Values: 0 transparent, 2 main colour (palette 250), 3 accent (palette 251).
// Slots 0-25 A-Z, 26 minus, 27 checker, 28-31 figures 1-4, 32-36 figures 5-9,
// 37 figure 0, 38 '!', 39 '.', 40 underscore. Generated from
// art/caption_font.txt.
extern const std::uint8_t CaptionFont[41][6][14];

// The value of one cell; 0 for a slot above 40, a row outside 1-6 or a
// column above 13.
std::uint8_t CaptionFontCell(std::uint8_t slot, std::uint8_t row, std::uint8_t column);
