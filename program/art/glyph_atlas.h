// The small glyph atlas: a 4 x 4 ink/paper picture for every character code
// 1-255, used by the cell renderer's normal view and the selector's small text.
#pragma once

#include <cstdint>

// Five blocks of four glyph rows; a row is a run of 5-byte slots (a separator
// byte 8, then four pixels left to right, 1 = ink). Block 4's rows end with
// the two bytes 8 and 0. Generated from art/glyphs.txt.
extern const std::uint8_t GlyphAtlas[5088];

// Atlas offset of the pixel of `code` (1-255) at glyph row `row` (0-3) and
// glyph column `column` (1-4). Code 184 is looked up as 181; 131 and 132 share
// a slot. Arguments outside those ranges give no meaningful offset.
std::uint16_t GlyphAtlasOffset(std::uint8_t code, std::uint8_t row, std::uint8_t column);

// The glyph of `code` as 16 ink bits: bit 4 * row + column - 1 is the pixel
// at glyph row `row` (0-3) and column `column` (1-4), as GlyphInk gives it.
std::uint16_t GlyphInkBits(std::uint8_t code);

// GlyphInkBits of every code, read from the atlas at the first glyph a run
// draws: a cell is drawn for every byte of a file.
struct GlyphInkTable {
    std::uint16_t bits[256];
    bool filled;
};
extern GlyphInkTable GlyphInkCache;

// True when that pixel is ink. Code 0 has no glyph and is paper everywhere, as
// is any row outside 0-3 or column outside 1-4.
bool GlyphInk(std::uint8_t code, std::uint8_t row, std::uint8_t column);
