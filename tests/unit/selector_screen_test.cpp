// The selector screen: the grid of a scanned folder pixel for pixel, the
// cell form of long and non-ASCII names, the highlight, the caption and
// small-text drawing rules and the colour targets.
#include "program/selector/selector_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "program/selector/cell_name.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_loop.h"
#include "program/vga/linear_mode.h"
#include "program/vga/working_palette.h"
#include "selector_test_support.h"

namespace {

using namespace selector_test;

// Copies by length, not up to a zero byte, so a text containing zeros comes over whole.
std::string AsString(const Text& text) { return std::string(text.chars, text.length); }

class SelectorGrid : public ::testing::TestWithParam<int> {};

// Scans a real folder of the given size and compares the drawn screen pixel for pixel, with
// entries added that the scan must leave out.
TEST_P(SelectorGrid, ShowsTheScannedNamesInGridOrder) {
    const int files = GetParam();
    ScratchFolder folder;
    for (int i = 0; i < files; ++i) folder.Write("N" + std::to_string(1000 + i) + ".ANS");
    folder.Write(".HIDDEN");
    folder.AddFolder("SUBDIR");
    folder.AddFifo("FIFO");
    OnSelectorMachine([&] {
        ScanDirectory();
        ASSERT_EQ(NameCount, files);
        std::vector<std::string> shown;
        // Collected before drawing, because DrawSelectorScreen cuts NameCount to the 125 cells of
        // the grid.
        for (int k = 1; k <= std::min(files, 125); ++k) shown.push_back(AsString(NameText(NameTable[k])));
        Selection = {0, 0};
        DrawSelectorScreen();
        EXPECT_EQ(NameCount, std::min(files, 125));
        Screen expected = ExpectedSelectorScreen(shown, 0, 0);
        EXPECT_EQ(ScreenDifferences(ScreenOf(CurrentMachine()), expected), "");
        // Drawing sets only the working palette. The DAC must stay black so that the picture first
        // appears through the fade.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(CurrentMachine().vga.dac[i][c], 0) << "DAC " << i;
    });
}

// An empty grid, a single name, a partly filled second column, an exactly full grid and more names
// than cells.
INSTANTIATE_TEST_SUITE_P(FileCounts, SelectorGrid, ::testing::Values(0, 1, 30, 125, 200));

TEST(SelectorScreen, LongAndNonAsciiNamesShowTheirCellForm) {
    ScratchFolder folder;
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ANS";
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        std::string name;
        std::string cell;
    };
    // A cell holds 12 glyphs, and a longer name shows its first 11 and a tilde. The limit counts
    // glyphs, not bytes: the last name is 13 accented letters in 26 bytes and shows 11 of them.
    // Characters outside code page 437 become one question mark each.
    const std::vector<Case> cases = {
        {forty, "ABCDEFGHIJK~"},
        {"TWELVE12.ANS", "TWELVE12.ANS"},
        {"THIRTEEN.ANSI", "THIRTEEN.AN~"},
        {"caf\xC3\xA9-\xE2\x96\x91.ans", "caf\x82-\xB0.ans"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9",
         "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82~"},
    };
    for (const Case& c : cases) folder.Write(c.name);
    OnSelectorMachine([&] {
        ScanDirectory();
        ASSERT_EQ(NameCount, cases.size());
        std::vector<std::string> cells;
        int fortyCell = -1;
        // The cells are built in scan order by looking up each whole name. A name that the scan
        // had altered matches no case and leaves cells too short, which the size check reports.
        for (int k = 1; k <= NameCount; ++k) {
            std::string name = AsString(NameText(NameTable[k]));
            for (const Case& c : cases)
                if (c.name == name) cells.push_back(c.cell);
            // Six names all fit in column 0, so the entry number less one is the row.
            if (name == forty) fortyCell = k - 1;
        }
        ASSERT_EQ(cells.size(), cases.size()) << "every name kept whole";
        // The highlight shows the same cut form.
        Selection = {0, static_cast<std::uint16_t>(fortyCell)};
        DrawSelectorScreen();
        EXPECT_EQ(ScreenDifferences(ScreenOf(CurrentMachine()), ExpectedSelectorScreen(cells, 0, fortyCell)),
                  "");
    });
}

TEST(SelectorScreen, HighlightBoxesTheNameAndUnhighlightRestoresIt) {
    OnSelectorMachine([] {
        StoreName(NameTable[1], TextOf("ABCDE"));
        StoreName(NameTable[2], TextOf("FGHIJ"));
        NameCount = 2;
        Selection = {0, 0};
        DrawSelectorScreen();
        // Finds the expected ink for a pixel of ABCDE, whose letters are 4 pixels wide from x 57.
        // For x 62 the column is 5, which is the letter B and its glyph column 2.
        auto glyphInk = [](int x, int y, int top) {
            int column = x - 57;
            return GlyphInk(static_cast<std::uint8_t>('A' + column / 4), static_cast<std::uint8_t>(y - top),
                            static_cast<std::uint8_t>(column % 4 + 1));
        };
        for (int y = 29; y <= 32; ++y)
            for (int x = 57; x <= 104; ++x) {
                // The five letters end at x 76, but the box runs on to 104, the full width of 12
                // glyphs. Ink is 250 and everything else in the box is 252.
                std::uint8_t want = x < 77 && glyphInk(x, y, 29) ? 250 : 252;
                ASSERT_EQ(GetPixel(x, y), want) << x << ", " << y;
            }
        // A star inside a box becomes box colour.
        PutPixel(90, 35, 200);
        HighlightCell(0, 1);
        // The point lies right of the five letters of FGHIJ, so it shows the plain box colour and
        // not ink.
        EXPECT_EQ(GetPixel(90, 35), 252);
        UnhighlightCell(0, 0);
        for (int y = 29; y <= 32; ++y)
            for (int x = 57; x <= 104; ++x) {
                // Back to the ordinary name colour 253 on black; nothing of the box may remain,
                // not even right of the name.
                std::uint8_t want = x < 77 && glyphInk(x, y, 29) ? 253 : 0;
                ASSERT_EQ(GetPixel(x, y), want) << x << ", " << y;
            }
        EXPECT_EQ(GetPixel(56, 30), 0);
        EXPECT_EQ(GetPixel(105, 30), 0);
    });
}

TEST(SelectorScreen, WritesTheColourPlanTargetsAndNothingElse) {
    OnSelectorMachine([] {
        NameCount = 0;
        Selection = {0, 0};
        // Fills the palette with a colour the screen does not use, so any entry written outside
        // the plan is noticed.
        for (DacColor& row : WorkingPalette) row = {7, 8, 9};
        DrawSelectorScreen();
        for (int i = 0; i < 256; ++i) {
            DacColor want{7, 8, 9};
            // A grey ramp from 60 at entry 1 down to 10 at entry 11.
            if (i >= 1 && i <= 11)
                want = {std::uint8_t(65 - 5 * i), std::uint8_t(65 - 5 * i), std::uint8_t(65 - 5 * i)};
            // Integer division gives two neighbouring entries the same grey, from 0 at entries 140
            // and 141 up to 109 / 2 = 54 at 249.
            if (i >= 140 && i <= 249)
                want = {std::uint8_t((i - 140) / 2), std::uint8_t((i - 140) / 2),
                        std::uint8_t((i - 140) / 2)};
            if (i == 250) want = {55, 60, 4};
            if (i == 251) want = {35, 40, 4};
            if (i == 252) want = {15, 35, 1};
            if (i == 253) want = {23, 23, 23};
            const DacColor& got = WorkingPalette[i];
            EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue)
                << "entry " << i;
        }
        EXPECT_EQ(WorkingPalette[11].red, 10);
        EXPECT_EQ(WorkingPalette[249].red, 54);
    });
}

TEST(SelectorCaption, SpacesTakeTenPixelsAndGlyphsSixteen) {
    struct Case {
        const char* text;
        std::vector<int> glyphX;  // left edge of each glyph drawn from x 80
    };
    // In the first case the dash at 80 moves the pen to 96, the space to 106, and eight letters of
    // 16 bring it to 234, so the last dash stands at 244 after another space.
    const std::vector<Case> cases = {
        {"- TESSARIN -", {80, 106, 122, 138, 154, 170, 186, 202, 218, 244}},
        {"A  B", {80, 116}},  // each space moves on 10
        {"A ", {80}},         // a trailing space draws nothing
        {"", {}},
    };
    for (const Case& c : cases) {
        OnSelectorMachine([&] {
            CaptionPen = {80, 4};
            Text text = TextOf(c.text);
            DrawCaption(text);
            // The pen ends at x 0 and 8 lines lower, even for an empty text.
            EXPECT_EQ(CaptionPen.x, 0) << c.text;
            EXPECT_EQ(CaptionPen.y, 12) << c.text;
            Screen expected(200, std::vector<std::uint8_t>(320, 0));
            int glyph = 0;
            for (int i = 0; i < text.length; ++i) {
                // A space leaves the glyph count alone, so glyphX lists drawn glyphs only.
                if (text.chars[i] == ' ') continue;
                int slot = text.chars[i] == '-' ? 26 : text.chars[i] - 'A';
                // Row 1 lands one line below the pen. Only 14 of the 16 columns carry a glyph,
                // which leaves a gap of two pixels.
                for (int row = 1; row <= 6; ++row)
                    for (int column = 0; column <= 13; ++column) {
                        std::uint8_t v =
                            CaptionFontCell(std::uint8_t(slot), std::uint8_t(row), std::uint8_t(column));
                        // Font value 2 is drawn in colour 250 and any other ink in 251; 0 leaves
                        // the screen as it was.
                        if (v != 0) expected[4 + row][c.glyphX[glyph] + column] = v == 2 ? 250 : 251;
                    }
                ++glyph;
            }
            ASSERT_EQ(glyph, static_cast<int>(c.glyphX.size()));
            EXPECT_EQ(ScreenDifferences(ScreenOf(CurrentMachine()), expected), "") << c.text;
        });
    }
}

TEST(SelectorCaption, CharactersMapToFontSlots) {
    // Digits 1 to 9 take slots 28 to 36 and 0 comes after them at 37. Characters without a slot of
    // their own fall to their code less that of A: '[' gives 91 - 65 = 26, the slot of the dash,
    // and 'a' gives 97 - 65 = 32, the slot of 5.
    const std::vector<std::pair<char, int>> cases = {
        {'A', 0},  {'Z', 25}, {'-', 26}, {'\\', 27}, {'1', 28}, {'4', 31}, {'5', 32}, {'9', 36},
        {'0', 37}, {'!', 38}, {'.', 39}, {'_', 40},  {'[', 26}, {'a', 32}, {'i', 40}, {'j', 41},
    };
    for (const auto& [ch, slot] : cases) EXPECT_EQ(CaptionSlot(ch), slot) << ch;
}

TEST(SelectorSmallText, DrawsWholeGlyphCellsAndSkipsLineCodes) {
    struct Case {
        std::string text;
        std::string drawn;  // glyph expected in each 4-pixel cell, '\0' for untouched
    };
    // In the last case the line feed, carriage return and code 26 each take up a cell but draw
    // nothing. Its literal is split because a hex escape would otherwise take in the D, and its
    // expected string needs an explicit length because of the zeros inside it.
    const std::vector<Case> cases = {
        {"ABCDEF", "ABCDEF"},
        {"\xB8", "\xB5"},  // 184 is drawn as 181
        {std::string("A\nB\rC\x1A"
                     "D"),
         std::string("A\0B\0C\0D", 7)},
    };
    for (const Case& c : cases) {
        OnSelectorMachine([&] {
            // The area starts in colour 7, so a cell that was cleared to 0 can be told from one
            // that was not touched.
            for (int y = 48; y < 56; ++y)
                for (int x = 50; x < 100; ++x) PutPixel(x, y, 7);
            SmallTextPen = {56, 50, 253};
            Text text;
            for (char ch : c.text) AppendChar(text, ch);
            DrawSmallText(text);
            for (int y = 48; y < 56; ++y)
                for (int x = 50; x < 100; ++x) {
                    // Division rounds towards zero, so x 54 to 56 would also give cell 0; the test
                    // for x >= 57 below keeps them out. The first glyph starts one pixel right of
                    // the pen.
                    int cell = (x - 57) / 4;
                    std::uint8_t want = 7;
                    if (x >= 57 && y >= 50 && y < 54 && cell < static_cast<int>(c.drawn.size()) &&
                        c.drawn[cell] != '\0')
                        want = GlyphInk(static_cast<std::uint8_t>(c.drawn[cell]), std::uint8_t(y - 50),
                                        std::uint8_t((x - 57) % 4 + 1))
                                   ? 253
                                   : 0;
                    ASSERT_EQ(GetPixel(x, y), want) << "case " << &c - &cases[0] << " at " << x << ", " << y;
                }
        });
    }
}

TEST(SelectorNames, Utf8BecomesCodePage437OrQuestionMarks) {
    // The upper half of code page 437, written as the characters themselves.
    // The upper half of code page 437, written as the characters themselves,
    // in two halves that each fit a text.
    const std::string upperHalves[2] = {
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
        "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xC2\xA0"};
    for (int half = 0; half < 2; ++half) {
        Text upper;
        for (char ch : upperHalves[half]) AppendChar(upper, ch);
        // Makes sure that no bytes were lost on the way into the text before the conversion is
        // judged.
        ASSERT_EQ(upper.length, upperHalves[half].size());
        Text codes = Cp437FromUtf8(upper);
        ASSERT_EQ(codes.length, 64);
        // The characters are listed in code page order, so the first half must give 128 to 191 and
        // the second 192 to 255.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(static_cast<std::uint8_t>(codes.chars[i]), 128 + 64 * half + i) << 64 * half + i;
    }

    struct Case {
        std::string utf8;
        std::string cp437;
    };
    // A sequence of valid shape with a forbidden value, such as a surrogate, gives one question
    // mark. C0 and F5 are no valid lead bytes, so they and the continuation bytes after them get
    // one each. Codes below 128, control codes included, pass unchanged.
    const std::vector<Case> cases = {
        {"PLAIN.ANS", "PLAIN.ANS"},
        {"\x01\x7F", "\x01\x7F"},
        {"\xE2\x82\xAC", "?"},        // euro sign: not in the code page
        {"\xF0\x9F\x98\x80x", "?x"},  // four-byte character
        {"\x80", "?"},                // stray continuation byte
        {"a\xC3", "a?"},              // cut short at the end
        {"\xE2\x96"
         "A",
         "?A"},                        // cut short by a plain character
        {"\xC0\xAF", "??"},            // overlong form
        {"\xE0\x80\xAF", "?"},         // overlong three-byte form
        {"\xED\xA0\x80", "?"},         // surrogate
        {"\xF5\x80\x80\x80", "????"},  // lead byte past the range
    };
    for (const Case& c : cases) {
        Text in;
        for (char ch : c.utf8) AppendChar(in, ch);
        Text out = Cp437FromUtf8(in);
        EXPECT_EQ(AsString(out), c.cp437) << c.utf8;
    }
}

TEST(SelectorNames, CellFormCutsAtTwelveGlyphs) {
    // Twelve glyphs fit uncut, also when they take 24 bytes as in the last case. Thirteen do not:
    // ABCDEFGHI.ANS keeps its first 11 characters and gains a tilde.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"A.B", "A.B"},
        {"ABCDEFGH.ANS", "ABCDEFGH.ANS"},
        {"ABCDEFGHI.ANS", "ABCDEFGHI.A~"},
        {std::string(255, 'x'), std::string(11, 'x') + "~"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         std::string(12, '\x82')},
    };
    for (const auto& [name, cell] : cases) {
        Text in;
        for (char ch : name) AppendChar(in, ch);
        EXPECT_EQ(AsString(GridCellName(in)), cell) << name;
    }
}

}  // namespace
