/*
 * Feeds byte strings to the ANSI walk and checks where the cursor, page, pen and parameter list
 * end up, and in some tests which pixels were drawn. RunWalk takes the bytes and the view mode and
 * hands back the host, whose machine keeps the picture. The other results stay in the globals
 * CellCursor, PenState, AnsiWalk, FileBuffer and ShadeColorTable, which the next walk overwrites,
 * so they have to be checked before it. ParamNumber is also tested by itself, and the last test
 * walks whole sample files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/cell_renderer.h"
#include "viewer_support.h"

namespace {

using viewer_test::Repeat;
using viewer_test::RunWalk;
using viewer_test::VirtualPixel;

const std::string Esc = "\x1b";

class WalkTest : public ::testing::Test {
protected:
    ScratchFolder directory_;
};

// The expected end of a walk. Column and row count from 0 and name the place of the next cell, not
// of the last one drawn; pages count from 1.
struct CursorCase {
    const char* what;
    const char* viewMode;
    std::string bytes;
    std::uint16_t column, row;
    std::uint8_t page;
};

TEST_F(WalkTest, CursorEndsWhereTheBytesAndCommandsPutIt) {
    // C and D wrap by 79, RenderCell by 80. ESC[1C at column 79 gives 80 - 79 = 1 on the next row,
    // while ESC[1;200Hx starts at 199, which RenderCell brings to 119, then 39, two rows on, and
    // leaves at 40. D by -100 from column 2 gives 102 - 79 = 23 and takes a row away. A run of CR
    // LF counts as one pass and the page test follows it, so 120 breaks end on page 2, row 0, not
    // on page 3.
    const CursorCase cases[] = {
        {"J homes without changing the page", "normal", "abcd\r\n" + Esc + "[2JX", 1, 0, 1},
        {"80 cells then CR LF leave an empty row", "normal", Repeat("x", 80) + "\r\nX", 1, 2, 1},
        {"a lone LF is a cell", "normal", "a\nb", 3, 0, 1},
        {"a lone CR is a cell", "normal", "a\rb", 3, 0, 1},
        {"CR LF LF: one break, then an LF cell", "normal", "a\r\n\nb", 2, 1, 1},
        {"ESC[K swallows CR LF up to the H of Hello", "normal", "abc\r\n\r\n" + Esc + "[K\r\nHello", 4, 0, 1},
        {"ESC[?7h is consumed", "normal", "ab" + Esc + "[?7hc", 3, 0, 1},
        {"D by 5 from column 2", "normal", "ab" + Esc + "[5D", 0, 0, 1},
        {"D at column 0", "normal", Esc + "[D", 0, 0, 1},
        {"D by 255 from column 40", "normal", Repeat(" ", 40) + Esc + "[255D", 0, 0, 1},
        {"C by 1 at column 79 wraps by 79", "normal", Repeat(" ", 79) + Esc + "[1C", 1, 1, 1},
        {"C by 80 at column 0", "normal", Esc + "[80C", 1, 1, 1},
        {"C without count at 79: RenderCell wraps by 80", "normal", Repeat(" ", 79) + Esc + "[CX", 1, 1, 1},
        {"H without parameters", "normal", "ab\r\n" + Esc + "[H", 0, 0, 1},
        {"H with zeros", "normal", "ab" + Esc + "[0;0H", 0, 0, 1},
        {"H with empty parameters", "normal", "ab" + Esc + "[;H", 0, 0, 1},
        {"H with a row only", "normal", Esc + "[10H", 0, 9, 1},
        {"H with row and column", "normal", Esc + "[3;20H", 19, 2, 1},
        {"H past the page: next page on the next pass", "normal", Esc + "[300Hx", 1, 0, 2},
        {"H past column 79: RenderCell wraps", "normal", Esc + "[1;200Hx", 40, 2, 1},
        {"s and u", "normal", "abc" + Esc + "[s\r\n\r\nxy" + Esc + "[u", 3, 0, 1},
        {"A and B without count", "normal", "\r\n\r\n" + Esc + "[A" + Esc + "[B" + Esc + "[B", 0, 3, 1},
        {"A past row 0 stops at 0", "normal", "\r\n\r\nab" + Esc + "[5A", 2, 0, 1},
        {"B with a negative count stops at 0", "normal", "\r\nab" + Esc + "[-3B", 2, 0, 1},
        {"C with a negative count stops at column 0", "normal", "ab" + Esc + "[-5C", 0, 0, 1},
        {"D's loop takes rows away down to row 0", "normal", "ab" + Esc + "[-100D", 23, 0, 1},
        {"D's loop takes one row", "normal", "\r\n\r\n\r\nab" + Esc + "[-100D", 23, 2, 1},
        {"a file ending in ESC draws the ESC", "normal", "ab" + Esc, 3, 0, 1},
        {"a file ending inside a sequence", "normal", "ab" + Esc + "[5;3", 2, 0, 1},
        {"an empty file", "normal", "", 0, 0, 1},
        {"normal: row 49 is on page 1", "normal", Repeat("\r\n", 49) + "x", 1, 49, 1},
        {"normal: 50 rows fill a page", "normal", Repeat("\r\n", 50) + "x", 1, 0, 2},
        {"normal: after page 4 comes page 1", "normal", Repeat("x\r\n", 200) + "x", 1, 0, 1},
        {"a run of line breaks moves one page at most", "normal", Repeat("\r\n", 120) + "x", 1, 0, 2},
        {"normal: three CR LF at row 49", "normal", Repeat("\r\n", 49) + "a\r\n\r\n\r\nb", 1, 0, 2},
        {"small: 200 rows fill a page", "small", Repeat("\r\n", 200) + "x", 1, 0, 2},
        {"small: row 199 is on page 1", "small", Repeat("\r\n", 199) + "x", 1, 199, 1},
        {"small: three CR LF at row 199", "small", Repeat("\r\n", 199) + "a\r\n\r\n\r\nb", 1, 0, 2},
        {"small: after page 4 comes page 1", "small", Repeat("x\r\n", 800) + "x", 1, 0, 1},
        {"Small is not the small view", "Small", Repeat("\r\n", 50) + "x", 1, 0, 2},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunWalk(c.bytes, c.viewMode);
        EXPECT_EQ(CellCursor.Column, c.column);
        EXPECT_EQ(CellCursor.Row, c.row);
        EXPECT_EQ(AnsiWalk.PageNumber, c.page);
    }
}

// The foreground is the colour without its bright bit, which is kept apart as 0 or 8. The numbers
// follow the PC's order, not ANSI's: 31 (red) gives 4 and 34 (blue) gives 1.
struct PenCase {
    std::string bytes;
    std::uint16_t foreground;
    std::uint8_t bright;
    std::uint16_t background;
};

TEST_F(WalkTest, ColourTestsRunInTheirOwnOrder) {
    // Where parameters compete, the test that runs last wins, not the parameter written last: 1;0
    // resets first and then turns bright on, and 44;41 leaves background 1. Parameters are
    // compared as texts, so "01", "00" and "1 " match nothing. An empty list changes nothing
    // either, and a sequence cut off by the end of the file is not carried out.
    const PenCase cases[] = {
        {Esc + "[1;0m", 7, 8, 0},
        {Esc + "[31;32m", 2, 0, 0},
        {Esc + "[44;41m", 7, 0, 1},
        {Esc + "[37;40;1;34m", 7, 8, 0},  // 37 is tested after 34
        {Esc + "[1;31m" + Esc + "[m", 4, 8, 0},
        {Esc + "[1;31m" + Esc + "[01m", 4, 8, 0},
        {Esc + "[1;31m" + Esc + "[00;5;7;22;39;49m", 4, 8, 0},
        {Esc + "[1;31;42m" + Esc + "[0m", 7, 0, 0},
        {Esc + "[1 m", 7, 0, 0},
        {Esc + "[1;33m" + Esc + "[0;3", 6, 8, 0},
        {Esc + "[32mab\r\n" + Esc + "[K\r\n" + Esc + "[31m", 2, 0,
         0},                                             // K swallows up to "m": "K\r\n\x1b[31"
        {Esc + "[" + Repeat("2;", 19) + "1m", 7, 8, 0},  // the 20th parameter counts
        {Esc + "[" + Repeat("2;", 20) + "1m", 7, 0, 0},  // the 21st is dropped
    };
    for (const PenCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        RunWalk(c.bytes, "normal");
        EXPECT_EQ(PenState.Foreground, c.foreground);
        EXPECT_EQ(PenState.Bright, c.bright);
        EXPECT_EQ(PenState.Background, c.background);
    }
}

// ParamList is used from index 1 up to ParamCount. An empty place between or after semicolons
// counts as a parameter, so "0;" gives two, but a bare ESC[m gives none.
TEST_F(WalkTest, ParameterTextsSplitAtSemicolons) {
    RunWalk(Esc + "[1;;5m", "normal");
    ASSERT_EQ(AnsiWalk.ParamCount, 3);
    EXPECT_TRUE(TextEquals(AnsiWalk.ParamList[1], "1"));
    EXPECT_TRUE(TextEquals(AnsiWalk.ParamList[2], ""));
    EXPECT_TRUE(TextEquals(AnsiWalk.ParamList[3], "5"));

    RunWalk(Esc + "[0;m", "normal");
    ASSERT_EQ(AnsiWalk.ParamCount, 2);
    EXPECT_TRUE(TextEquals(AnsiWalk.ParamList[2], ""));

    // h leaves the list of the sequence before it.
    RunWalk(Esc + "[1;2m" + Esc + "[?7h", "normal");
    ASSERT_EQ(AnsiWalk.ParamCount, 2);
    EXPECT_TRUE(TextEquals(AnsiWalk.ParamList[2], "2"));
    EXPECT_TRUE(TextEquals(AnsiWalk.EscapeText, "?7"));

    RunWalk(Esc + "[1;2m" + Esc + "[m", "normal");
    EXPECT_EQ(AnsiWalk.ParamCount, 0);

    // Thirty parameters for twenty places: the first twenty are kept and the rest dropped, so
    // place 20 still holds "20" and not "30".
    std::string many;
    for (int i = 1; i <= 30; ++i) many += std::to_string(i) + (i < 30 ? ";" : "");
    RunWalk(Esc + "[" + many + "m", "normal");
    ASSERT_EQ(AnsiWalk.ParamCount, 20);
    EXPECT_TRUE(TextEquals(AnsiWalk.ParamList[20], "20"));
}

TEST(ParamNumber, ReadsSignedDecimalAndHexadecimalOrGivesZero) {
    struct Case {
        const char* text;
        std::int16_t number;
    };
    // Leading spaces are skipped, but a trailing space or any stray character makes the whole
    // number 0. The value is read in 32 bits and its low 16 are kept as a signed number: 65535
    // gives -1, and -2147483647 is 80000001h, which gives 1. The range test goes by value and not
    // by length, so $0000000010 is still 16.
    const Case cases[] = {
        {"", 0},
        {"5", 5},
        {"  12", 12},
        {"+7", 7},
        {"-3", -3},
        {"0001", 1},
        {"$1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"12 ", 0},
        {"1a", 0},
        {"$", 0},
        {"-", 0},
        {" ", 0},
        {"?7", 0},
        {"K\r\n", 0},
        {"65535", -1},
        {"65536", 0},
        {"2147483647", -1},
        {"2147483648", 0},
        {"-2147483647", 1},
        {"$FFFFFFFF", -1},
        {"$100000000", 0},
        {"$0000000010", 16},
        {"1 2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(ParamNumber(TextOf(c.text)), c.number);
    }
}

// Pixels of the virtual screen: which page and line a cell landed on.
TEST_F(WalkTest, PagesFillInTurnAndWrapToPageOne) {
    // Small view: one pixel per cell at x = column + 119.
    auto host = RunWalk(Repeat("x\r\n", 800) + Esc + "[31my", "small");
    EXPECT_EQ(VirtualPixel(host->machine(), 119, 0), 4);  // y over the first x
    EXPECT_EQ(VirtualPixel(host->machine(), 119, 1), 7);
    EXPECT_EQ(VirtualPixel(host->machine(), 119, 799), 7);  // page 4's last row

    host = RunWalk(Repeat("\r\n", 199) + "a\r\n\r\n\r\n" + Esc + "[32mb", "small");
    EXPECT_EQ(VirtualPixel(host->machine(), 119, 199), 7);
    EXPECT_EQ(VirtualPixel(host->machine(), 119, 200), 2);
    EXPECT_EQ(VirtualPixel(host->machine(), 119, 202), 0);

    // Normal view: 4 x 4 cells, 50 rows a page.
    host = RunWalk(Repeat("\r\n", 50) + Esc + "[31m\xdb", "normal");
    for (int y = 200; y < 204; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(VirtualPixel(host->machine(), x, y), 4) << x << "," << y;
    EXPECT_EQ(VirtualPixel(host->machine(), 0, 199), 0);
}

TEST_F(WalkTest, ClearScreenErasesNothing) {
    // ESC[2J only homes the cursor. The red block then covers the first of the two grey ones, and
    // the second keeps colour 7.
    auto host = RunWalk("\xdb\xdb\r\n" + Esc + "[2J" + Esc + "[31m\xdb", "normal");
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(VirtualPixel(host->machine(), x, y), 4);
        for (int x = 4; x < 8; ++x) EXPECT_EQ(VirtualPixel(host->machine(), x, y), 7);
    }
}

TEST_F(WalkTest, EveryCellOfALongHostileFileStaysOnTheVirtualScreen) {
    // Cursor moves in every direction with huge and negative counts, mixed
    // with cells: the walk must come to the file's end (the sanitizer build
    // also sees every memory access on the way).
    std::string bytes;
    const char* moves[] = {"[32767A", "[-32768B",  "[32767C",       "[-32768C", "[32767D", "[-32767D",
                           "[255D",   "[999;999H", "[$7FFF;$7FFFH", "[s",       "[u",      "[2J"};
    // The 12 has to equal the number of moves. The string stops just past 60,000 bytes, below the
    // 65,534 that the buffer takes, so none of it is cut off. B1h is a shade cell, which brings
    // the shade table into play.
    for (int i = 0; bytes.size() < 60000; ++i) bytes += Esc + moves[i % 12] + "\xb1x\r\n";
    auto host = RunWalk(bytes, "normal");
    EXPECT_EQ(AnsiWalk.WalkOffset, FileBuffer.EndOffset);
    host = RunWalk(bytes, "small");
    EXPECT_EQ(AnsiWalk.WalkOffset, FileBuffer.EndOffset);
}

}  // namespace

namespace {

// Real-world files: every one is walked to its end in both views, and the
// shade table stays within its 253 entries.
TEST_F(WalkTest, EverySampleFileIsWalkedToItsEnd) {
    const std::filesystem::path samples = TESSARIN_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no samples at " << samples;
    int walked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* mode : {"normal", "small"}) {
            SCOPED_TRACE(entry.path().filename().string() + " " + mode);
            RunWalk(bytes, mode);
            // At most 65,534 bytes of a file are kept, and EndOffset is one more than the number
            // kept: 100 bytes give 101, a file of 70,000 gives 65,535.
            EXPECT_EQ(FileBuffer.EndOffset, std::min<std::size_t>(bytes.size(), 65534) + 1);
            EXPECT_EQ(AnsiWalk.WalkOffset, FileBuffer.EndOffset);
            EXPECT_LE(ShadeColorTable.Count, 253);
        }
        ++walked;
    }
    // Without this a folder holding no regular file would pass with nothing tested.
    EXPECT_GT(walked, 0);
}

}  // namespace
