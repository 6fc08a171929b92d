#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "program/art/glyph_atlas.h"

namespace {

// The glyph of every code 0-255 as four hex digits, rows top to bottom; the
// bit of value 8 is column 1. Code 184 is listed with the glyph of 181, which
// is what it shows. Kept here apart from art/glyphs.txt so that the table is
// checked against a second copy.
const char* const kHexGlyphs[256] = {
    "----", "0000", "6996", "6FF6", "9FF6", "4CE4", "6F44", "0660", "F99F", "69F6", "0600", "16A4", "4A44",
    "65CC", "659B", "9669", "CEFC", "37F3", "E44E", "AA0A", "FEAA", "7E6F", "0EE0", "E4EF", "4E44", "44E4",
    "2F20", "4F40", "4470", "9F90", "046F", "026F", "0000", "4404", "A000", "FAFA", "FAFF", "9249", "E5AD",
    "2400", "2442", "4224", "4F65", "4E40", "0024", "0E00", "0004", "1248", "4AA4", "4C4E", "6A6E", "E26E",
    "6AE2", "E86E", "6CAC", "E248", "E4AE", "EAE2", "4040", "4048", "3430", "F0F0", "C2C0", "E604", "69A7",
    "69F9", "EF9E", "7887", "E99E", "F8EF", "F8E8", "78B7", "9F99", "4444", "1196", "ACA9", "888E", "BFD9",
    "9DB9", "6996", "E9E8", "69B6", "E9E9", "7E1E", "E444", "9996", "AAA4", "9FF6", "9669", "9F66", "F24F",
    "6446", "8421", "6226", "4A00", "000F", "4200", "06A7", "8E9E", "0686", "1797", "0EC6", "64E4", "CE2E",
    "8E99", "404E", "20A6", "8ACA", "C44E", "0ADD", "0A55", "04A4", "0CE8", "04A6", "0CA8", "0ECE", "4E46",
    "0AA6", "0AA4", "09F6", "0A4A", "0A48", "0E6E", "4844", "4444", "2122", "F000", "4AE0", "7872", "A0A6",
    "4EC6", "4E37", "4E37", "AE37", "4E37", "6864", "4EC6", "AEC6", "4EC6", "A44E", "4A4E", "424E", "96F9",
    "66F9", "4FCF", "0DA7", "7AFB", "44A4", "A4A4", "84A4", "40A6", "80A6", "4A48", "9696", "9096", "6C64",
    "6D4B", "A4E4", "CAD9", "2C6C", "46A7", "404E", "24A4", "20A6", "2CAA", "ECAA", "6A7F", "4A4F", "40CF",
    "0F80", "0F10", "925B", "926B", "4044", "5A50", "A5A0", "9429", "A5A5", "6BD6", "4444", "4C44", "C4C4",
    "AAAA", "0EAA", "C4C4", "A2AA", "AAAA", "E2AA", "A2E0", "AE00", "C4C0", "0C44", "4700", "4F00", "0F44",
    "4744", "0F00", "4F44", "7474", "ABAA", "B8F0", "F8BA", "D0F0", "F0D5", "B8BA", "F0F0", "B0BA", "F0F0",
    "AF00", "F0F4", "0FAA", "AF00", "7470", "7474", "0FAA", "ABAA", "F0F4", "4C00", "0744", "FFFF", "00FF",
    "CCCC", "3333", "FF00", "05A5", "EBDA", "F54E", "0FAA", "F54F", "0FA4", "AAD8", "7A22", "6D6C", "4AE4",
    "6969", "2CAE", "06B6", "6BD6", "78E7", "6999", "F0FF", "4E4F", "C2CF", "343F", "6644", "44CC", "4F40",
    "A5A0", "4A40", "0660", "0400", "32A4", "CA00", "C4C0", "0660", "0000",
};

bool ExpectedInk(int code, int row, int column) {
    const char digit = kHexGlyphs[code][row];
    const int bits = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    return ((bits >> (4 - column)) & 1) != 0;
}

// Rows drawn as "0110/1001/..." for readable failure messages.
std::string GlyphPicture(int code) {
    std::string picture;
    for (int row = 0; row < 4; ++row) {
        if (row > 0) picture += '/';
        for (int column = 1; column <= 4; ++column)
            picture += GlyphInk(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(row),
                                static_cast<std::uint8_t>(column))
                           ? '1'
                           : '0';
    }
    return picture;
}

// Offsets of the bytes that are not pixels: the separator at the start of
// every slot and the two bytes that end each row of block 4.
std::set<int> StructuralOffsets() {
    struct Block {
        int offset, rowLength, slots;
    };
    const Block blocks[] = {{0, 290, 58}, {1160, 290, 58}, {2320, 290, 58}, {3480, 302, 60}, {4688, 100, 20}};
    std::set<int> offsets;
    for (const Block& block : blocks)
        for (int row = 0; row < 4; ++row) {
            const int start = block.offset + row * block.rowLength;
            for (int slot = 0; slot < block.slots; ++slot) offsets.insert(start + 5 * slot);
            for (int pad = block.slots * 5; pad < block.rowLength; ++pad) offsets.insert(start + pad);
        }
    return offsets;
}

TEST(GlyphAtlas, EveryCodeMatchesTheHexTable) {
    for (int code = 1; code <= 255; ++code)
        for (int row = 0; row < 4; ++row)
            for (int column = 1; column <= 4; ++column)
                ASSERT_EQ(GlyphInk(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(row),
                                   static_cast<std::uint8_t>(column)),
                          ExpectedInk(code, row, column))
                    << "code " << code << " row " << row << " column " << column << " glyph "
                    << GlyphPicture(code) << " expected " << kHexGlyphs[code];
}

TEST(GlyphAtlas, TellingGlyphs) {
    EXPECT_EQ(GlyphPicture(65), "0110/1001/1111/1001");
    EXPECT_EQ(GlyphPicture(219), "1111/1111/1111/1111");
    EXPECT_EQ(GlyphPicture(32), "0000/0000/0000/0000");
    EXPECT_EQ(GlyphPicture(255), "0000/0000/0000/0000");
    EXPECT_EQ(GlyphPicture(176), "1001/0100/0010/1001");
    EXPECT_EQ(GlyphPicture(184), GlyphPicture(181));
    EXPECT_EQ(GlyphPicture(132), GlyphPicture(131));
}

TEST(GlyphAtlas, CodeZeroAndOutOfRangePixelsArePaper) {
    for (int row = 0; row < 4; ++row)
        for (int column = 1; column <= 4; ++column)
            EXPECT_FALSE(GlyphInk(0, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)));
    // 219 is all ink, so any true here would come from a neighbouring byte.
    EXPECT_FALSE(GlyphInk(219, 0, 0));
    EXPECT_FALSE(GlyphInk(219, 0, 5));
    EXPECT_FALSE(GlyphInk(219, 4, 1));
}

TEST(GlyphAtlas, SlotsSitWhereTheLayoutPutsThem) {
    struct Case {
        int code, row, column, offset;
    };
    const Case cases[] = {
        {1, 0, 1, 1},            // first slot of block 1
        {58, 0, 1, 57 * 5 + 1},  // last code of block 1
        {58, 3, 4, 3 * 290 + 57 * 5 + 4},
        {59, 0, 1, 1160 + 1},  // first code of block 2
        {116, 1, 2, 1160 + 290 + 57 * 5 + 2},
        {117, 0, 1, 2320 + 1},
        {131, 2, 3, 2320 + 2 * 290 + 14 * 5 + 3},
        {132, 2, 3, 2320 + 2 * 290 + 14 * 5 + 3},  // shares the slot of 131
        {175, 0, 1, 2320 + 57 * 5 + 1},            // last code of block 3
        {176, 0, 1, 3480 + 1},                     // first slot of block 4
        {181, 1, 1, 3480 + 302 + 5 * 5 + 1},
        {184, 1, 1, 3480 + 302 + 5 * 5 + 1},  // looked up as 181
        {233, 0, 1, 3480 + 57 * 5 + 1},
        {234, 0, 1, 3480 + 58 * 5 + 1},
        {235, 3, 4, 3480 + 3 * 302 + 59 * 5 + 4},
        {236, 0, 1, 4688 + 1},                     // first slot of block 5
        {255, 3, 4, 4688 + 3 * 100 + 19 * 5 + 4},  // the atlas's last byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphAtlasOffset(static_cast<std::uint8_t>(c.code), static_cast<std::uint8_t>(c.row),
                                   static_cast<std::uint8_t>(c.column)),
                  c.offset)
            << "code " << c.code << " row " << c.row << " column " << c.column;
}

TEST(GlyphAtlas, SeparatorsAndRowEndsHoldTheirBytesAndAreNeverRead) {
    const std::set<int> structural = StructuralOffsets();
    ASSERT_EQ(structural.size(), 1024u);
    for (int offset : structural) {
        const bool blockFourRowEnd = offset >= 3480 && offset < 4688 && (offset - 3480) % 302 >= 300;
        const int expected = blockFourRowEnd && (offset - 3480) % 302 == 301 ? 0 : 8;
        EXPECT_EQ(GlyphAtlas[offset], expected) << "offset " << offset;
    }

    std::set<int> read;
    for (int code = 1; code <= 255; ++code)
        for (int row = 0; row < 4; ++row)
            for (int column = 1; column <= 4; ++column) {
                const int offset =
                    GlyphAtlasOffset(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(row),
                                     static_cast<std::uint8_t>(column));
                ASSERT_LT(offset, 5088) << "code " << code;
                ASSERT_EQ(structural.count(offset), 0u) << "code " << code << " reads a separator";
                read.insert(offset);
            }
    // 255 codes, of which 132 and 184 reuse other slots: 253 slots are read,
    // and the one pixel slot left unread is that of 184 (block 4, slot 8).
    EXPECT_EQ(read.size(), 253u * 16u);
    for (int offset = 0; offset < 5088; ++offset) {
        if (structural.count(offset) || read.count(offset)) continue;
        const int inBlock = offset - 3480;
        ASSERT_TRUE(inBlock >= 0 && inBlock < 4 * 302 && (inBlock % 302) / 5 == 8)
            << "pixel byte " << offset << " belongs to no code";
    }
}

TEST(GlyphAtlas, PixelBytesAreInkOrPaperAndSlot184HoldsTheGlyphOf181) {
    const std::set<int> structural = StructuralOffsets();
    for (int offset = 0; offset < 5088; ++offset)
        if (!structural.count(offset)) {
            EXPECT_LE(GlyphAtlas[offset], 1) << "offset " << offset;
        }
    for (int row = 0; row < 4; ++row)
        for (int column = 1; column <= 4; ++column)
            EXPECT_EQ(GlyphAtlas[3480 + row * 302 + 8 * 5 + column], ExpectedInk(181, row, column) ? 1 : 0);
}

}  // namespace
