/*
 * Checks the caption font's 41 glyphs, slots 0 to 40, each 6 rows by 14 columns. Most tests turn
 * glyph rows into text with Row, so that shapes can be compared and searched as strings. Rows
 * count from 1 in the accessor but from 0 in the table behind it, while columns count from 0 in
 * both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "program/art/caption_font.h"

namespace {

std::uint8_t Cell(int slot, int row, int column) {
    return CaptionFontCell(static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(row),
                           static_cast<std::uint8_t>(column));
}

// One glyph row as text: '.' 0, '#' 2, '+' 3, '?' anything else.
std::string Row(int slot, int row) {
    std::string text;
    for (int column = 0; column <= 13; ++column) {
        const int value = Cell(slot, row, column);
        // The '?' keeps an unexpected value from passing as blank or ink when a row is compared
        // with its drawing.
        text += value == 0 ? '.' : value == 2 ? '#' : value == 3 ? '+' : '?';
    }
    return text;
}

TEST(CaptionFont, SlotZeroIsTheBlockA) {
    const char* const rows[6] = {
        "+############+", "##..........##", "##############",
        "##..........##", "##..........##", "##..........##",
    };
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(Row(0, row), rows[row - 1]) << "row " << row;
}

TEST(CaptionFont, ValuesAreTransparentMainOrAccentAndEveryGlyphIsItsOwn) {
    for (int slot = 0; slot <= 40; ++slot)
        for (int row = 1; row <= 6; ++row)
            for (int column = 0; column <= 13; ++column) {
                const int value = Cell(slot, row, column);
                ASSERT_TRUE(value == 0 || value == 2 || value == 3)
                    << "slot " << slot << " row " << row << " column " << column;
                // The accessor must agree with the raw table, whose rows start at 0: accessor row
                // 1 is table row 0.
                ASSERT_EQ(value, CaptionFont[slot][row - 1][column]);
            }
    // Each glyph becomes one string of 6 * 14 = 84 characters. Starting b at a + 1 compares each
    // pair once, 820 pairs in all.
    for (int a = 0; a <= 40; ++a) {
        std::string glyphA;
        for (int row = 1; row <= 6; ++row) glyphA += Row(a, row);
        EXPECT_NE(glyphA.find('#'), std::string::npos) << "slot " << a << " has no main colour";
        for (int b = a + 1; b <= 40; ++b) {
            std::string glyphB;
            for (int row = 1; row <= 6; ++row) glyphB += Row(b, row);
            EXPECT_NE(glyphA, glyphB) << "slots " << a << " and " << b << " are the same";
        }
    }
}

TEST(CaptionFont, OutsideTheGlyphsIsTransparent) {
    // Slot 8 (I) has ink along its whole top row, so reading a neighbour
    // instead of 0 would show.
    EXPECT_EQ(Cell(8, 0, 0), 0);
    EXPECT_EQ(Cell(8, 7, 0), 0);
    EXPECT_EQ(Cell(8, 1, 14), 0);
    // Slot 41 is the first one past the last glyph.
    EXPECT_EQ(Cell(41, 1, 0), 0);
}

// Whether the glyph's ink is one horizontal bar in `barRow` and nothing else.
void ExpectOnlyBarInRow(int slot, int barRow, int minimumLength) {
    for (int row = 1; row <= 6; ++row) {
        const std::string text = Row(slot, row);
        if (row != barRow) {
            EXPECT_EQ(text, std::string(14, '.')) << "slot " << slot << " row " << row;
            continue;
        }
        const std::size_t first = text.find_first_not_of('.');
        const std::size_t last = text.find_last_not_of('.');
        // This must come before the substr call, which would throw if first were npos. A failure
        // here leaves just this helper, and the calling test goes on.
        ASSERT_NE(first, std::string::npos) << "slot " << slot << " has no bar";
        // Between its first and last ink the bar may have no hole. With ink in columns 4 to 7, the
        // piece is 4 characters long.
        EXPECT_EQ(text.substr(first, last - first + 1).find('.'), std::string::npos) << text;
        EXPECT_GE(static_cast<int>(last - first + 1), minimumLength) << text;
    }
}

TEST(CaptionFont, MinusAndUnderscoreAreBars) {
    ExpectOnlyBarInRow(26, 3, 4);
    ExpectOnlyBarInRow(40, 6, 10);
    // The difference is one less than the bar's length, so this allows at most 13 columns and
    // rules out a bar across all 14.
    EXPECT_LT(Row(26, 3).find_last_not_of('.') - Row(26, 3).find_first_not_of('.'), 13u) << "minus is short";
}

TEST(CaptionFont, SlotTwentySevenIsAChecker) {
    // Either phase of the pattern is accepted: the first cell decides it, and cells an odd number
    // of steps away must be the opposite.
    const bool firstInked = Cell(27, 1, 0) != 0;
    for (int row = 1; row <= 6; ++row)
        for (int column = 0; column <= 13; ++column)
            EXPECT_EQ(Cell(27, row, column) != 0, ((row - 1 + column) % 2 == 0) == firstInked)
                << "row " << row << " column " << column;
}

}  // namespace
