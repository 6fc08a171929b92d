// The text font of the whole-piece pictures (hosts/piece/text_font.txt; the
// art check regenerates its table and compares): the box-drawing
// characters meet their neighbours pixel for pixel at every edge they
// reach, the blocks and shades fill and tile whole cells.
#include "hosts/piece/text_font.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

bool Ink(std::uint8_t code, int x, int y) { return (TextFontRows[code][y] >> (7 - x)) & 1; }

// The lines each box-drawing character B3h-DAh sends up, down,
// left and right: 0 none, 1 single, 2 double, as their names in the
// character set say (BOX DRAWINGS DOWN SINGLE AND LEFT DOUBLE, ...).
struct Arms {
    std::uint8_t code;
    int up, down, left, right;
};
constexpr Arms BoxArms[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
    {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
    {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
    {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
    {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
    {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
    {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// The pixels of an edge as a bit set: the left or right column (bit y for
// row y), or the top or bottom row (bit x).
std::uint32_t Column(std::uint8_t code, int x) {
    std::uint32_t bits = 0;
    for (int y = 0; y < 16; ++y) bits |= static_cast<std::uint32_t>(Ink(code, x, y)) << y;
    return bits;
}
std::uint32_t Row(std::uint8_t code, int y) {
    std::uint32_t bits = 0;
    for (int x = 0; x < 8; ++x) bits |= static_cast<std::uint32_t>(Ink(code, x, y)) << x;
    return bits;
}

// Every character with an arm towards a neighbour that has one back, of the
// same kind, meets it: the edge pixels are the same. A side without an arm
// has no ink at its edge, and an arm has some.
TEST(TextFont, BoxDrawingCharactersMeetTheirNeighboursWithoutGaps) {
    for (const Arms& a : BoxArms) {
        SCOPED_TRACE(static_cast<int>(a.code));
        EXPECT_EQ(Column(a.code, 0) != 0, a.left != 0);
        EXPECT_EQ(Column(a.code, 7) != 0, a.right != 0);
        EXPECT_EQ(Row(a.code, 0) != 0, a.up != 0);
        EXPECT_EQ(Row(a.code, 15) != 0, a.down != 0);
        for (const Arms& b : BoxArms) {
            SCOPED_TRACE(static_cast<int>(b.code));
            if (a.right != 0 && a.right == b.left) {
                EXPECT_EQ(Column(a.code, 7), Column(b.code, 0));
            }
            if (a.down != 0 && a.down == b.up) {
                EXPECT_EQ(Row(a.code, 15), Row(b.code, 0));
            }
        }
    }
    // The straight lines run through the whole cell.
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(Ink(0xC4, x, 7) && Ink(0xCD, x, 6) && Ink(0xCD, x, 8)) << x;
    for (int y = 0; y < 16; ++y) EXPECT_TRUE(Ink(0xB3, 3, y) && Ink(0xBA, 2, y) && Ink(0xBA, 4, y)) << y;
}

// The blocks fill what their names say, to the pixel; the shades cover a
// quarter, half and three quarters and repeat across cell edges.
TEST(TextFont, BlocksAndShadesFillAndTileWholeCells) {
    struct Block {
        std::uint8_t code;
        int left, right, top, bottom;  // the ink's rectangle, inclusive
    };
    const Block blocks[] = {{0xDB, 0, 7, 0, 15},
                            {0xDC, 0, 7, 8, 15},
                            {0xDD, 0, 3, 0, 15},
                            {0xDE, 4, 7, 0, 15},
                            {0xDF, 0, 7, 0, 7}};
    for (const Block& b : blocks)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(Ink(b.code, x, y), x >= b.left && x <= b.right && y >= b.top && y <= b.bottom)
                    << static_cast<int>(b.code) << " at " << x << ", " << y;
    const std::uint8_t shades[] = {0xB0, 0xB1, 0xB2};
    for (int s = 0; s < 3; ++s) {
        int ink = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                ink += Ink(shades[s], x, y);
                // The pattern's period divides the cell: the neighbour cell
                // continues it.
                EXPECT_EQ(Ink(shades[s], x, y), Ink(shades[s], (x + 4) % 8, y));
                EXPECT_EQ(Ink(shades[s], x, y), Ink(shades[s], x, (y + 4) % 16));
            }
        EXPECT_EQ(ink, 32 * (s + 1)) << static_cast<int>(shades[s]);
    }
}

// The glyphs that must be empty are, and every printable ASCII character has ink.
TEST(TextFont, BlanksAreEmptyAndCharactersAreNot) {
    for (std::uint8_t code : {0x00, 0x20, 0xFF})
        for (int y = 0; y < 16; ++y) EXPECT_EQ(TextFontRows[code][y], 0) << static_cast<int>(code);
    for (int code = 0x21; code < 0x7F; ++code) {
        int ink = 0;
        for (int y = 0; y < 16; ++y) ink += TextFontRows[code][y] != 0;
        EXPECT_GT(ink, 0) << code;
    }
}

}  // namespace
