/*
 * Checks the packed exit screen twice: once as a raw stream of opcodes and once as the text screen
 * it unpacks to. The first test walks the bytes itself and counts cells per row, without the
 * decoder. The others take a fresh screen from DecodedExitScreen and look at characters and
 * attributes in a band of rows: the frame in rows 1 to 3, the large letters in rows 4 to 12, the
 * credits in row 13. They share no state beyond the constant data, so their order does not matter.
 */
#include "program/art/exit_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "program/shell/uncrunch.h"

namespace {

// An 80 by 25 text screen, two bytes a cell, character first and attribute second. A row takes 160
// bytes, so row 2, column 3 has its character at 160 + 4 = 164 and its attribute at 165.
struct Screen {
    std::array<std::uint8_t, 4000> bytes;
    std::uint8_t Character(int row, int column) const { return bytes[160 * (row - 1) + 2 * (column - 1)]; }
    std::uint8_t Attribute(int row, int column) const {
        return bytes[160 * (row - 1) + 2 * (column - 1) + 1];
    }
    std::string Text(int row) const {
        std::string text;
        for (int column = 1; column <= 80; ++column) text += static_cast<char>(Character(row, column));
        return text;
    }
};

// Rows and columns counted from 1, as on the screen.
Screen DecodedExitScreen() {
    Screen screen;
    // The blank fill in attribute 7 must come before the decoding: the tests recognise cells the
    // decoder left alone by these two values.
    for (int i = 0; i < 4000; i += 2) {
        screen.bytes[i] = 32;
        screen.bytes[i + 1] = 7;
    }
    UncrunchScreen(ExitScreen, screen.bytes.data(), ExitScreenLength);
    return screen;
}

// Counts the cells each row break closes. A byte of 32 or more is one cell; bytes below 32 other
// than 24, 25 and 26 add none.
TEST(ExitScreen, OpcodeStreamHoldsThirteenRowsEachEndedByARowBreak) {
    std::vector<int> cellsPerRow;
    int cells = 0;
    std::size_t at = 0;
    bool lastWasRowBreak = false;
    while (at < ExitScreenLength) {
        const std::uint8_t byte = ExitScreen[at];
        // Set only at the start of an opcode, so a count or character operand that happens to be
        // 24 does not pass for a row break.
        lastWasRowBreak = byte == 24;
        if (byte == 25) {
            ASSERT_LT(at + 1, ExitScreenLength) << "blank run cut short";
            // The count byte holds one less than the run's length: 25 followed by 4 stands for
            // five blanks in two bytes. Opcode 26 counts alike but carries the character as a
            // third byte.
            cells += ExitScreen[at + 1] + 1;
            at += 2;
        } else if (byte == 26) {
            ASSERT_LT(at + 2, ExitScreenLength) << "character run cut short";
            cells += ExitScreen[at + 1] + 1;
            at += 3;
        } else {
            if (byte == 24) {
                cellsPerRow.push_back(cells);
                cells = 0;
            } else if (byte >= 32) {
                ++cells;
            }
            ++at;
        }
    }
    EXPECT_EQ(at, ExitScreenLength) << "the data must be consumed exactly";
    EXPECT_TRUE(lastWasRowBreak);
    EXPECT_EQ(cells, 0) << "cells after the last row break";
    ASSERT_EQ(cellsPerRow.size(), 13u);
    for (std::size_t row = 0; row < cellsPerRow.size(); ++row)
        EXPECT_LE(cellsPerRow[row], 79) << "row " << row + 1 << " reaches column 80";
}

// Column 80 and rows 14 to 25 must still hold the fill, which ties the decoder's result to the
// limits of 79 cells and 13 rows found in the stream.
TEST(ExitScreen, DecodesIntoTheTopThirteenRowsOnly) {
    const Screen screen = DecodedExitScreen();
    for (int row = 1; row <= 13; ++row) {
        EXPECT_EQ(screen.Character(row, 80), 32) << "row " << row;
        EXPECT_EQ(screen.Attribute(row, 80), 7) << "row " << row;
    }
    for (int row = 14; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(screen.Character(row, column), 32) << "row " << row << " column " << column;
            ASSERT_EQ(screen.Attribute(row, column), 7) << "row " << row << " column " << column;
        }
    for (int row = 1; row <= 13; ++row)
        EXPECT_NE(screen.Text(row), std::string(80, ' ')) << "row " << row << " is empty";
}

// Characters 220 and 223 are the lower and upper half blocks, so the two rules hug the banner row
// between them. In row 3 only the foreground is compared, as the low four bits of the attribute.
TEST(ExitScreen, RulesAndBannerFrameTheTop) {
    const Screen screen = DecodedExitScreen();
    for (int column = 2; column <= 78; ++column) {
        EXPECT_EQ(screen.Character(1, column), 220) << "column " << column;
        EXPECT_EQ(screen.Attribute(1, column), 0x0F) << "column " << column;
        EXPECT_EQ(screen.Character(3, column), 223) << "column " << column;
        EXPECT_EQ(screen.Attribute(3, column) & 0x0F, 0x08) << "column " << column;
    }
    for (int row : {1, 3}) {
        EXPECT_EQ(screen.Character(row, 1), 32);
        EXPECT_EQ(screen.Character(row, 79), 32);
    }
    EXPECT_EQ(screen.Character(2, 2), 178);
    EXPECT_EQ(screen.Attribute(2, 2), 0x7F);
    EXPECT_EQ(screen.Character(2, 78), 178);
    EXPECT_EQ(screen.Attribute(2, 78), 0x08);
    for (int column = 3; column <= 77; ++column) {
        // Black text on light grey; a blank shows only its background.
        const std::uint8_t mask = screen.Character(2, column) == 32 ? 0xF0 : 0xFF;
        // A blank with attribute 0x7F passes, since 0x7F & 0xF0 is 0x70; a visible character with
        // 0x7F fails, because its foreground must be 0.
        EXPECT_EQ(screen.Attribute(2, column) & mask, 0x70 & mask) << "column " << column;
    }
    EXPECT_NE(screen.Text(2).find("TESSARIN"), std::string::npos) << screen.Text(2);
}

// Cuts rows 4 to 12 into eight blocks ten columns wide and writes each as two strings of 90 signs,
// one for shapes and one for lighting. Equal shapes with different lighting mean that a letter is
// made only by which segments are lit.
TEST(ExitScreen, EightSegmentLettersShareOneSegmentSet) {
    const Screen screen = DecodedExitScreen();
    const std::set<int> darkGrey = {0x08}, lit = {0x02, 0x0A, 0x2A};
    // Per letter cell (columns 10k+1 to 10k+10): where segments are, and which are lit.
    std::vector<std::string> segments(8), lighting(8);
    for (int row = 4; row <= 12; ++row)
        for (int column = 1; column <= 80; ++column) {
            const int letter = (column - 1) / 10;
            const std::uint8_t ch = screen.Character(row, column);
            ASSERT_TRUE(ch == 32 || ch == 219 || ch == 220 || ch == 223)
                << "row " << row << " column " << column << " holds " << int(ch);
            // Cells arrive row by row, so one index means the same place in each letter: row 5,
            // column 23 goes to letter 2 at index 10 + 2 = 12.
            segments[letter] += ch == 32 ? '.' : static_cast<char>(ch);
            if (ch == 32) {
                lighting[letter] += '.';
                continue;
            }
            const int attribute = screen.Attribute(row, column);
            const bool isLit = lit.count(attribute) > 0;
            // An attribute in neither set stops the test, so '-' in the lighting string can only
            // mean dark grey.
            ASSERT_TRUE(isLit || darkGrey.count(attribute))
                << "row " << row << " column " << column << " attribute " << attribute;
            lighting[letter] += isLit ? '#' : '-';
        }
    for (int letter = 1; letter < 8; ++letter)
        EXPECT_EQ(segments[letter], segments[0]) << "letter " << letter;
    // T E S S A R I N: the two S are alike, every other pair differs.
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b) {
            if (a == 2 && b == 3)
                EXPECT_EQ(lighting[a], lighting[b]);
            else
                EXPECT_NE(lighting[a], lighting[b]) << "letters " << a << " and " << b;
        }
    // Top bar in row 4, bottom bar in row 12: the bar characters sit there.
    EXPECT_NE(screen.Text(4).find('\xDC'), std::string::npos);
    EXPECT_NE(screen.Text(12).find('\xDF'), std::string::npos);
}

TEST(ExitScreen, CreditsLineIsFramedBySquaresAndColouredByWord) {
    const Screen screen = DecodedExitScreen();
    const std::string text = screen.Text(13);
    EXPECT_NE(text.find("TESSARIN 1.0"), std::string::npos) << text;
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    // The positions index the text below, so an all-blank row has to stop the test here.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(static_cast<std::uint8_t>(text[first]), 254);
    EXPECT_EQ(static_cast<std::uint8_t>(text[last]), 254);
    EXPECT_GE(std::count(text.begin(), text.end(), '\xFE'), 3) << "squares open, divide and close the line";
    EXPECT_LT(text.find("TESSARIN 1.0"), text.find("graphics"));

    int words = 0;
    for (std::size_t column = first; column <= last;) {
        if (text[column] == ' ' || text[column] == '\xFE') {
            ++column;
            continue;
        }
        ++words;
        for (int k = 0; column <= last && text[column] != ' '; ++k, ++column) {
            // The colour follows the place in the word: "graphics" has a white g, light grey "ra"
            // and dark grey "phics". A word ends only at a space, so punctuation inside it keeps
            // counting.
            const int expected = k == 0 ? 0x0F : k < 3 ? 0x07 : 0x08;
            EXPECT_EQ(screen.Attribute(13, static_cast<int>(column) + 1) & 0x0F, expected)
                << "column " << column + 1 << " ('" << text[column] << "')";
        }
    }
    EXPECT_GE(words, 6);
}

}  // namespace
