/*
 * Checks the intro logo, a picture of 64 columns stored row by row, by turning its rows into text.
 * One test compares chosen rows with drawings, which fixes the row length, and the other checks
 * columns over all ten rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "program/art/intro_logo.h"

namespace {

// Row r of the picture as text ('.' 0, '+' 253, '#' 254), columns 0-63.
std::string Row(int row) {
    std::string text;
    for (int column = 0; column < 64; ++column) {
        const int value = IntroLogo[64 * row + column];
        text += value == 0 ? '.' : value == 253 ? '+' : value == 254 ? '#' : '?';
    }
    return text;
}

TEST(IntroLogo, RowsLieSixtyFourBytesApart) {
    EXPECT_EQ(Row(0), "...+##+....+#####+.+#####+.+####+..+##+.+#####+.+#####+.........");
    EXPECT_EQ(Row(3), "...####....####.##.####.##.####.##.####.####.##.####............");
    EXPECT_EQ(Row(4), "...####....####.##.#######.####.##.####.####.##.####.#+.........");
    EXPECT_EQ(Row(9), "...+#####+.+#####+.+##+.##.+#####+.+##+.+##+.##.+######.##.##.##");
    // The ten rows take 640 bytes, so this is the first byte after the picture.
    EXPECT_EQ(IntroLogo[640], 0);
}

TEST(IntroLogo, LettersAndDotsKeepTheirColumns) {
    // Gaps, letters and the three dots, each two columns wide, together cover all 64 columns once:
    // 12 + 46 + 6.
    const int gaps[] = {0, 1, 2, 10, 18, 26, 34, 39, 47, 55, 58, 61};
    const int letters[][2] = {{3, 9}, {11, 17}, {19, 25}, {27, 33}, {35, 38}, {40, 46}, {48, 54}};
    for (int row = 0; row < 10; ++row) {
        const std::string text = Row(row);
        EXPECT_EQ(text.find('?'), std::string::npos) << "row " << row;
        for (int column : gaps) EXPECT_EQ(text[column], '.') << "row " << row << " column " << column;
        for (const auto& letter : letters) {
            bool inked = false;
            // A letter needs ink in each of the ten rows, though not in each of its columns.
            for (int column = letter[0]; column <= letter[1]; ++column) inked = inked || text[column] != '.';
            EXPECT_TRUE(inked) << "row " << row << " letter at column " << letter[0];
        }
        // The dots fill just the bottom two rows, 8 and 9, and their columns stay blank above.
        for (int dot : {56, 59, 62})
            for (int column = dot; column <= dot + 1; ++column)
                EXPECT_EQ(text[column], row >= 8 ? '#' : '.') << "row " << row << " column " << column;
    }
}

}  // namespace
