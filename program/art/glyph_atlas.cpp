/*
 * Locates a character's picture in the atlas and reports its ink. GlyphAtlasOffset does the
 * addressing for both ways of reading: GlyphInk looks up one pixel directly, while GlyphInkBits
 * returns a whole packed glyph. The packed glyphs come from GlyphInkCache, which the first request
 * fills for all codes.
 */
#include "program/art/glyph_atlas.h"

std::uint16_t GlyphAtlasOffset(std::uint8_t code, std::uint8_t row, std::uint8_t column) {
    if (code == 184) code = 181;  // 184 keeps a slot but shows the glyph of 181
    std::uint16_t blockOffset;
    std::uint16_t rowLength;
    std::uint16_t slot;
    if (code <= 58) {
        blockOffset = 0;
        rowLength = 290;
        slot = code - 1;
    } else if (code <= 116) {
        blockOffset = 1160;
        rowLength = 290;
        slot = code - 59;
    } else if (code <= 175) {
        blockOffset = 2320;
        rowLength = 290;
        slot = code <= 131 ? code - 117 : code - 118;  // 131 and 132 share slot 14
    } else if (code <= 235) {
        blockOffset = 3480;
        rowLength = 302;
        slot = code - 176;
    } else {
        blockOffset = 4688;
        rowLength = 100;
        slot = code - 236;
    }
    // Code 65, row 2, column 1 is 1160 + 2 * 290 + 6 * 5 + 1 = 1771; column 0 would be the
    // separator byte.
    return static_cast<std::uint16_t>(blockOffset + row * rowLength + slot * 5 + column);
}

bool GlyphInk(std::uint8_t code, std::uint8_t row, std::uint8_t column) {
    if (code == 0 || row > 3 || column < 1 || column > 4) return false;
    return GlyphAtlas[GlyphAtlasOffset(code, row, column)] == 1;
}

namespace {

std::uint16_t InkBitsInAtlas(std::uint8_t code) {
    // Code 0 has to stop here, since the offset calculation would subtract 1 from it.
    if (code == 0) return 0;
    std::uint16_t bits = 0;
    for (std::uint8_t row = 0; row <= 3; ++row) {
        // A row's four pixels follow one another in the atlas.
        const std::uint8_t* pixels = &GlyphAtlas[GlyphAtlasOffset(code, row, 1)];
        for (int column = 0; column < 4; ++column)
            if (pixels[column] == 1) bits = static_cast<std::uint16_t>(bits | 1u << (4 * row + column));
    }
    return bits;
}

}  // namespace

GlyphInkTable GlyphInkCache;

std::uint16_t GlyphInkBits(std::uint8_t code) {
    // The flag makes the 256-glyph conversion a one-time cost.
    if (!GlyphInkCache.filled) {
        for (int c = 0; c <= 255; ++c) GlyphInkCache.bits[c] = InkBitsInAtlas(static_cast<std::uint8_t>(c));
        GlyphInkCache.filled = true;
    }
    return GlyphInkCache.bits[code];
}
