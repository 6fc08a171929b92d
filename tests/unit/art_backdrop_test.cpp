/*
 * Checks the backdrop picture through its cell accessor, first against a text drawing of it and
 * then by its general look. The tests address columns 1 to 37 and rows 0 to 193. InkedBands cuts
 * the picture into runs of inked rows, and the last two tests treat each run as a letter. The
 * shading test also relies on cells just outside the picture reading as 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "program/art/backdrop.h"

namespace {

std::uint8_t Cell(int column, int row) {
    return BackdropCell(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

// Runs of rows that hold ink, as (first row, last row).
std::vector<std::pair<int, int>> InkedBands() {
    std::vector<std::pair<int, int>> bands;
    int start = -1;
    // The loop goes one row past the picture. Row 194 counts as blank without being read, so a
    // band that reaches row 193 is still closed and recorded.
    for (int row = 0; row <= 194; ++row) {
        bool inked = false;
        for (int column = 1; row < 194 && column <= 37; ++column) inked = inked || Cell(column, row) != 0;
        if (inked && start < 0) start = row;
        if (!inked && start >= 0) {
            bands.emplace_back(start, row - 1);
            start = -1;
        }
    }
    return bands;
}

// The picture as its readable source draws it: '.' transparent, '0'-'9'
// shades 16-25, 'A' shade 26; '#' lines are comments.
std::vector<std::string> SourceRows() {
    // If the file can't be opened, the loop reads nothing and the list stays empty, which the row
    // count check in the first test then reports.
    std::ifstream in(TESSARIN_SOURCE_DIR "/program/art/backdrop.txt");
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    return rows;
}

TEST(Backdrop, AccessorShowsTheReadableSourceAndNothingOutsideIt) {
    const std::vector<std::string> rows = SourceRows();
    ASSERT_EQ(rows.size(), 194u);
    for (int row = 0; row < 194; ++row) {
        // The width has to be checked before the inner loop, which indexes the string by column -
        // 1.
        ASSERT_EQ(rows[row].size(), 37u) << "row " << row;
        for (int column = 1; column <= 37; ++column) {
            const char ch = rows[row][column - 1];
            // For example, '7' stands for shade 16 + 7 = 23.
            const int expected = ch == '.' ? 0 : ch == 'A' ? 26 : 16 + (ch - '0');
            ASSERT_EQ(Cell(column, row), expected) << "row " << row << " column " << column;
        }
    }
    // Column 1 of row 1 and the last column of row 192 border real cells.
    EXPECT_EQ(Cell(0, 100), 0);
    EXPECT_EQ(Cell(38, 100), 0);
    EXPECT_EQ(Cell(10, 194), 0);
}

TEST(Backdrop, ValuesShadesAndTransparentShare) {
    int transparent = 0;
    bool lightest = false, darkest = false;
    for (int row = 0; row < 194; ++row)
        for (int column = 1; column <= 37; ++column) {
            const int value = Cell(column, row);
            ASSERT_TRUE(value == 0 || (value >= 16 && value <= 26)) << "column " << column << " row " << row;
            transparent += value == 0;
            lightest = lightest || value == 16;
            darkest = darkest || value == 26;
        }
    EXPECT_TRUE(lightest);
    EXPECT_TRUE(darkest);
    // Scaling by 100 keeps the percentages in whole numbers. Of 37 * 194 = 7178 cells, at least
    // 2441 (34%) and at most 5742 (just under 80%) may be transparent.
    EXPECT_GE(transparent * 100, 34 * 37 * 194) << transparent << " transparent cells";
    EXPECT_LT(transparent * 100, 80 * 37 * 194) << "hardly anything drawn";
}

TEST(Backdrop, FourStackedLettersAboutFortySevenRowsTall) {
    const auto bands = InkedBands();
    ASSERT_EQ(bands.size(), 4u);
    for (const auto& [first, last] : bands) {
        EXPECT_GE(last - first + 1, 42) << "letter at rows " << first << "-" << last;
        EXPECT_LE(last - first + 1, 50) << "letter at rows " << first << "-" << last;
    }
}

TEST(Backdrop, EachLetterIsLightAtTheUpperLeftAndDarkAtTheLowerRight) {
    for (const auto& [first, last] : InkedBands()) {
        SCOPED_TRACE(first);
        // Correlation of shade with the diagonal position column + row.
        double n = 0, sumD = 0, sumV = 0, sumDD = 0, sumVV = 0, sumDV = 0;
        for (int row = first; row <= last; ++row)
            for (int column = 1; column <= 37; ++column) {
                const int value = Cell(column, row);
                // Transparent cells are left out, since their 0 would enter the sums as a shade
                // far below 16.
                if (value == 0) continue;
                // The diagonal position starts at 1 in the band's upper left corner, and in a band
                // of 47 rows it reaches 37 + 46 = 83 at the lower right.
                const double d = column + row - first;
                n += 1;
                sumD += d;
                sumV += value;
                sumDD += d * d;
                sumVV += value * value;
                sumDV += d * value;
                // The lightest shade marks edges that face the upper left.
                if (value == 16) {
                    // At column 1 the left neighbour is column 0, which reads as 0 and so counts
                    // as an open edge.
                    EXPECT_TRUE(Cell(column - 1, row) == 0 || Cell(column, row - 1) == 0)
                        << "column " << column << " row " << row;
                }
                if (value == 26) {
                    EXPECT_TRUE(Cell(column + 1, row) == 0 || Cell(column, row + 1) == 0)
                        << "column " << column << " row " << row;
                }
            }
        // Mean of the products minus product of the means. Dividing it by both spreads gives a
        // coefficient from -1 to 1, positive when shades darken towards the lower right. A band
        // holds at least one inked cell, so n is not zero.
        const double covariance = sumDV / n - (sumD / n) * (sumV / n);
        const double spreadD = std::sqrt(sumDD / n - (sumD / n) * (sumD / n));
        const double spreadV = std::sqrt(sumVV / n - (sumV / n) * (sumV / n));
        EXPECT_GT(covariance / (spreadD * spreadV), 0.8);
    }
}

}  // namespace
