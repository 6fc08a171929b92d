/*
 * Checks the glyph atlas on two levels: the pixels that GlyphInk reports, and the byte layout that
 * GlyphAtlasOffset maps them to. The expected pixels come from a text file of hex digits, read
 * through Glyphs and ExpectedInk. The atlas is 5088 bytes in five blocks, each storing four pixel
 * rows one after another, and a slot takes five bytes in each row: a separator, then four pixels.
 * StructuralOffsets lists the bytes that are not pixels, and the layout tests account for the
 * rest.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/art/glyph_atlas.h"

namespace {

// The glyphs as art/glyphs.txt, the table's readable source, gives them: the
// four hex digits of every code 0-255, rows top to bottom; the bit of value 8
// is column 1.
std::vector<std::string> SourceGlyphs() {
    // Codes that the file doesn't list keep an empty string, which the length check in the first
    // test catches for codes 1 to 255.
    std::vector<std::string> glyphs(256);
    std::ifstream source(TESSARIN_SOURCE_DIR "/program/art/glyphs.txt");
    for (std::string line; std::getline(source, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int code = 0;
        fields >> code;
        // A line holds a decimal code followed by the glyphs of up to 16 codes in a row. The
        // second bound keeps a line that starts near 255 from writing past the vector.
        for (int i = 0; i < 16 && code + i < 256; ++i) fields >> glyphs[static_cast<std::size_t>(code + i)];
    }
    return glyphs;
}

const std::vector<std::string>& Glyphs() {
    // The file is read once, on the first call, and later calls share the result.
    static const std::vector<std::string> glyphs = SourceGlyphs();
    return glyphs;
}

// Needs a code with four digits in the source, a row from 0 to 3 and a column from 1 to 4, as
// nothing is checked here.
bool ExpectedInk(int code, int row, int column) {
    const char digit = Glyphs()[static_cast<std::size_t>(code)][static_cast<std::size_t>(row)];
    // Letters are taken as upper case, so 'F' gives 15.
    const int bits = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    // Column 1 shifts by 3 and column 4 by 0. The digit 6 is 0110 in binary, so columns 2 and 3
    // are ink.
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
    // Offset is the block's first byte in the atlas, and rowLength is the distance from one pixel
    // row to the next.
    struct Block {
        int offset, rowLength, slots;
    };
    // Each block starts where the one before ends: 4 * 290 = 1160, and 3480 + 4 * 302 = 4688.
    // Block 4 has rows of 302 bytes because two more follow its 60 slots of five.
    const Block blocks[] = {{0, 290, 58}, {1160, 290, 58}, {2320, 290, 58}, {3480, 302, 60}, {4688, 100, 20}};
    std::set<int> offsets;
    for (const Block& block : blocks)
        for (int row = 0; row < 4; ++row) {
            const int start = block.offset + row * block.rowLength;
            for (int slot = 0; slot < block.slots; ++slot) offsets.insert(start + 5 * slot);
            // Runs just for block 4, where it adds bytes 300 and 301 of each row. In the other
            // blocks the slots fill the whole row.
            for (int pad = block.slots * 5; pad < block.rowLength; ++pad) offsets.insert(start + pad);
        }
    return offsets;
}

TEST(GlyphAtlas, EveryCodeMatchesItsReadableSource) {
    // The lengths are checked first because ExpectedInk indexes the four digits without a test of
    // its own.
    for (int code = 1; code <= 255; ++code)
        ASSERT_EQ(Glyphs()[static_cast<std::size_t>(code)].size(), 4u) << code;
    for (int code = 1; code <= 255; ++code)
        for (int row = 0; row < 4; ++row)
            for (int column = 1; column <= 4; ++column)
                ASSERT_EQ(GlyphInk(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(row),
                                   static_cast<std::uint8_t>(column)),
                          ExpectedInk(code, row, column))
                    << "code " << code << " row " << row << " column " << column << " glyph "
                    << GlyphPicture(code) << " expected " << Glyphs()[static_cast<std::size_t>(code)];
}

TEST(GlyphAtlas, TellingGlyphs) {
    // These pictures are written out here, so a change made alike to the atlas and its text source
    // still shows.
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
    // Columns 0 and 5 would land on the separators on either side of the glyph, which hold 8 and
    // not 0. Row 4 would land in block 5.
    EXPECT_FALSE(GlyphInk(219, 0, 5));
    EXPECT_FALSE(GlyphInk(219, 4, 1));
}

TEST(GlyphAtlas, SlotsSitWhereTheLayoutPutsThem) {
    struct Case {
        int code, row, column, offset;
    };
    // An offset is block start + row * row length + 5 * slot + column. Code 58 at row 3, column 4
    // gives 870 + 285 + 4 = 1159, the last byte of block 1. In block 3, code 175 sits in slot 57
    // and not 58, because 132 takes no slot of its own.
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
    // The five blocks have 254 slots, so four rows give 1016 separators, and the 8 row end bytes
    // of block 4 make 1024.
    ASSERT_EQ(structural.size(), 1024u);
    for (int offset : structural) {
        const bool blockFourRowEnd = offset >= 3480 && offset < 4688 && (offset - 3480) % 302 >= 300;
        // Of the two bytes that end a row of block 4, the first holds 8 like a separator and the
        // second holds 0.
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
                // A set counts a byte once, however many codes map to it.
                read.insert(offset);
            }
    // 255 codes, of which 132 and 184 reuse other slots: 253 slots are read,
    // and the one pixel slot left unread is that of 184 (block 4, slot 8).
    EXPECT_EQ(read.size(), 253u * 16u);
    for (int offset = 0; offset < 5088; ++offset) {
        if (structural.count(offset) || read.count(offset)) continue;
        // The 4048 bytes read and the 1024 structural ones leave 16 of 5088. They must be bytes 41
        // to 44 in each row of block 4, as byte 40 is that slot's separator.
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
    // Slot 8 is indexed directly because the accessor sends code 184 to the slot of 181 and so
    // never reaches these bytes.
    for (int row = 0; row < 4; ++row)
        for (int column = 1; column <= 4; ++column)
            EXPECT_EQ(GlyphAtlas[3480 + row * 302 + 8 * 5 + column], ExpectedInk(181, row, column) ? 1 : 0);
}

}  // namespace
