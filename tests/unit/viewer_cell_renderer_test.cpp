/*
 * Draws character cells on a fresh machine and reads the pixels back, with 4 x 4 pixels a cell in
 * the normal view and one pixel a cell in the small view. A test sets the cursor and pen inside
 * the body it gives to RunCells, calls RenderCell there, and then checks the returned host. The
 * cursor, shade table and working palette are globals that outlive the run, so they can be checked
 * after it. Shade characters 176-178 store a mixed colour in table entry e, shown as index 16 + e
 * up to entry 237.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "program/art/glyph_atlas.h"
#include "program/vga/working_palette.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/cell_renderer.h"
#include "tests/support/program_piece.h"
#include "viewer_support.h"

namespace {

using viewer_test::VirtualPixel;

// Runs body on a fresh machine in the planar state with page 1 drawn on, an
// empty shade table and the given view mode; the host is kept for the checks.
std::unique_ptr<HeadlessHost> RunCells(const char* viewMode, const std::function<void()>& body) {
    auto host = std::make_unique<HeadlessHost>();
    const std::string mode = viewMode;
    RunPiece(*host, [&] {
        // The mode set comes first because it clears the planes and brings back chain-4
        // addressing, which would undo the planar setup.
        SetMode13h();
        InitPlanarState();
        EnterPlanarMode();
        SetDrawPage(1);
        ViewMode = TextOf(mode.c_str());
        ClearShadeColorTable();
        CellCursor = {0, 0};
        // The pen is the low three bits of the foreground, its bright bit (0 or 8) and the
        // background: light grey on black here.
        PenState = {7, 0, 0};
        body();
    });
    return host;
}

// Every pixel of the 4 x 4 cell at (column, row) of page 1.
std::array<std::uint8_t, 16> Block(const Machine& m, int column, int row) {
    std::array<std::uint8_t, 16> pixels{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) pixels[4 * i + j] = VirtualPixel(m, 4 * column + j, 4 * row + i);
    return pixels;
}

std::array<std::uint8_t, 16> Solid(std::uint8_t color) {
    std::array<std::uint8_t, 16> pixels;
    pixels.fill(color);
    return pixels;
}

// Counts on the 200 lines of page 1. Where the expected pixels are checked as well, an exact count
// shows that the colour went nowhere else on the page.
int CountPixels(const Machine& m, std::uint8_t color) {
    int count = 0;
    for (int line = 0; line < 200; ++line)
        for (int x = 0; x < 320; ++x) count += VirtualPixel(m, x, line) == color;
    return count;
}

TEST(RenderCell, WrapsTheColumnOnEntryAndAdvancesAfter) {
    struct Case {
        std::uint16_t column, row, drawnColumn, drawnRow, endColumn, endRow;
    };
    // Column 85 is reduced to 5 with one row added before drawing, and 165 to 5 with two rows.
    // After drawing the column goes up by one, and 79 then wraps at once to column 0 of the next
    // row.
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0},   {79, 0, 79, 0, 0, 1}, {85, 0, 5, 1, 6, 1},
        {165, 2, 5, 4, 6, 4}, {80, 3, 0, 4, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " row " << c.row);
        auto host = RunCells("normal", [&] {
            CellCursor = {c.column, c.row};
            PenState = {4, 8, 1};
            RenderCell(219);
        });
        EXPECT_EQ(Block(host->machine(), c.drawnColumn, c.drawnRow), Solid(12));
        EXPECT_EQ(CountPixels(host->machine(), 12), 16);
        EXPECT_EQ(CellCursor.Column, c.endColumn);
        EXPECT_EQ(CellCursor.Row, c.endRow);
    }
}

TEST(RenderCell, ShadeCellsAreOneMixedColour) {
    struct Case {
        std::uint8_t shade;
        PenColors pen;
        DacColor mix;
    };
    const Case cases[] = {
        {176, {7, 8, 1}, {15, 15, 48}}, {177, {7, 0, 0}, {22, 22, 22}}, {178, {0, 0, 7}, {11, 11, 11}},
        {176, {0, 0, 7}, {33, 33, 33}}, {178, {7, 8, 4}, {58, 47, 47}}, {177, {6, 0, 3}, {22, 33, 22}},
    };
    for (const char* mode : {"normal", "small"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << mode << " shade " << int(c.shade));
            auto host = RunCells(mode, [&] {
                PenState = c.pen;
                RenderCell(c.shade);
            });
            // The table starts empty, so the mix is entry 1 and its pixels are 16 + 1 = 17.
            ASSERT_EQ(ShadeColorTable.Count, 1);
            EXPECT_EQ(WorkingPalette[1].red, c.mix.red);
            EXPECT_EQ(WorkingPalette[1].green, c.mix.green);
            EXPECT_EQ(WorkingPalette[1].blue, c.mix.blue);
            if (std::string(mode) == "small") {
                // Column 0 of the small view is at x 119.
                EXPECT_EQ(VirtualPixel(host->machine(), 119, 0), 17);
                EXPECT_EQ(CountPixels(host->machine(), 17), 1);
            } else {
                EXPECT_EQ(Block(host->machine(), 0, 0), Solid(17));
            }
        }
    }
}

TEST(RenderCell, EqualMixesShareAnEntry) {
    std::uint16_t counts[4] = {};
    auto host = RunCells("normal", [&] {
        PenState = {7, 0, 0};
        RenderCell(177);  // 22, 22, 22
        counts[0] = ShadeColorTable.Count;
        RenderCell(177);
        counts[1] = ShadeColorTable.Count;
        // Entries are found by the mixed levels, not by the pen: half of grey 42 is 22 whether it
        // comes from the foreground or the background.
        PenState = {0, 0, 7};
        RenderCell(177);  // black on light grey: 22, 22, 22 as well
        counts[2] = ShadeColorTable.Count;
        RenderCell(176);  // 33, 33, 33: new
        counts[3] = ShadeColorTable.Count;
    });
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(counts[3], 2);
    for (int column = 0; column < 3; ++column) EXPECT_EQ(Block(host->machine(), column, 0), Solid(17));
    EXPECT_EQ(Block(host->machine(), 3, 0), Solid(18));
}

// Rows that no mix can equal (1 is no share of any level): a full table.
void FillShadeTable(std::uint16_t count) {
    // Green and blue hold e in base 64, so the rows also differ from each other and each level
    // stays within 0-63: entry 253 is (1, 61, 3).
    for (std::uint16_t e = 1; e <= count; ++e)
        WorkingPalette[e] = {1, static_cast<std::uint8_t>(e % 64), static_cast<std::uint8_t>(e / 64)};
    ShadeColorTable.Count = count;
}

TEST(RenderCell, AFullTableTakesEntries252And253InTurn) {
    std::uint16_t counts[3] = {};
    RunCells("small", [&] {
        FillShadeTable(253);
        PenState = {7, 8, 1};
        RenderCell(176);  // 15, 15, 48
        counts[0] = ShadeColorTable.Count;
        RenderCell(177);
        counts[1] = ShadeColorTable.Count;
        RenderCell(178);
        counts[2] = ShadeColorTable.Count;
    });
    // On a full table the count goes back to 252 and then swings between 252 and 253. It names the
    // entry written last, so it is no measure of how many entries hold a mix.
    EXPECT_EQ(counts[0], 252);
    EXPECT_EQ(counts[1], 253);
    EXPECT_EQ(counts[2], 252);
    // The third mix (178 white on blue: 47 + 0, 47 + 0, 47 + 11) replaced the first.
    EXPECT_EQ(WorkingPalette[252].red, 47);
    EXPECT_EQ(WorkingPalette[252].blue, 58);
    EXPECT_EQ(WorkingPalette[253].red, 32);  // 177: 32 + 0, 32 + 0, 32 + 22
    EXPECT_EQ(WorkingPalette[253].blue, 54);
}

TEST(RenderCell, EntriesFrom238OnBorrowTheIndexOfTheNearestEntry) {
    struct Case {
        const char* what;
        DacColor row50, row100;
        std::uint8_t index;
    };
    // The mix is 15, 15, 48; every other row lies far from it.
    const Case cases[] = {
        {"a tie goes to the lower entry", {16, 16, 49}, {14, 14, 47}, 16 + 50},
        {"the nearer entry wins", {16, 16, 49}, {15, 15, 47}, 16 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint16_t count = 0;
        auto host = RunCells("small", [&] {
            // With 237 entries taken, the new mix becomes entry 238, the first without an index of
            // its own.
            FillShadeTable(237);
            WorkingPalette[50] = c.row50;
            WorkingPalette[100] = c.row100;
            PenState = {7, 8, 1};
            RenderCell(176);
            count = ShadeColorTable.Count;
        });
        // The entry still stores its exact mix; what it borrows is the index in the pixel. In the
        // tie both rows are off by 1 in each level; in the other case row 100 is off by 1 in blue
        // alone.
        EXPECT_EQ(count, 238);
        EXPECT_EQ(WorkingPalette[238].red, 15);
        EXPECT_EQ(WorkingPalette[238].blue, 48);
        EXPECT_EQ(VirtualPixel(host->machine(), 119, 0), c.index);
    }
}

// Mixes worked out by hand from the documented level and weight tables:
// levels 0/21/42/63 (brown's green 21); 176 takes the foreground's light
// share and the background's heavy one, 178 the other way round.
TEST(MixShade, HandWorkedMixes) {
    struct Case {
        int shade, foreground, background;
        DacColor mix;
    };
    // The two shares are taken separately and then added, so grey on grey gives 33 + 11 = 44 and
    // not 42. The largest sum is 47 + 11 = 58, white over a background level of 42, which fits the
    // DAC's 0-63.
    const Case cases[] = {
        {176, 4, 1, {11, 0, 33}},    // red 42 -> 11; blue 42 -> 33
        {177, 15, 0, {32, 32, 32}},  // white 63 -> 32 on black
        {178, 14, 4, {58, 47, 16}},  // yellow (63, 63, 21) -> 47, 47, 16; red 42 -> 11
        {176, 8, 7, {38, 38, 38}},   // dark grey 21 -> 5; grey 42 -> 33
        {177, 9, 2, {11, 33, 32}},   // (21, 21, 63) -> 11, 11, 32; green 42 -> 22
        {178, 7, 7, {44, 44, 44}},   // 42 -> 33 and 42 -> 11
        {177, 6, 6, {44, 22, 0}},    // brown (42, 21, 0) half and half
        {176, 0, 0, {0, 0, 0}},     {178, 12, 9, {47, 16, 16}},  // background 9 is outside rows 0-7: black
    };
    for (const Case& c : cases) {
        const DacColor mix =
            MixShade(static_cast<std::uint8_t>(c.shade), static_cast<std::uint16_t>(c.foreground),
                     static_cast<std::uint16_t>(c.background));
        EXPECT_EQ(mix.red, c.mix.red) << c.shade << " " << c.foreground << " on " << c.background;
        EXPECT_EQ(mix.green, c.mix.green) << c.shade << " " << c.foreground << " on " << c.background;
        EXPECT_EQ(mix.blue, c.mix.blue) << c.shade << " " << c.foreground << " on " << c.background;
    }
}

TEST(RenderCell, EveryShadeMixGetsAColourIndexOfItsEntryOrABorrowedOne) {
    // 3 shades x 16 foregrounds x 8 backgrounds make 384 cells, 80 to a row, in rows 0-4. The
    // second set of loops must count cells in the same order, as that is how a pen finds its pixel
    // again.
    auto host = RunCells("small", [] {
        int cell = 0;
        for (int shade = 176; shade <= 178; ++shade)
            for (int foreground = 0; foreground < 16; ++foreground)
                for (int background = 0; background < 8; ++background, ++cell) {
                    CellCursor = {static_cast<std::uint16_t>(cell % 80),
                                  static_cast<std::uint16_t>(cell / 80)};
                    PenState = {static_cast<std::uint16_t>(foreground & 7),
                                static_cast<std::uint8_t>(foreground & 8),
                                static_cast<std::uint16_t>(background)};
                    RenderCell(static_cast<std::uint8_t>(shade));
                }
    });
    std::set<std::array<int, 3>> distinct;
    std::set<std::array<int, 3>> ownIndex;
    int cell = 0;
    for (int shade = 176; shade <= 178; ++shade)
        for (int foreground = 0; foreground < 16; ++foreground)
            for (int background = 0; background < 8; ++background, ++cell) {
                SCOPED_TRACE(testing::Message() << shade << " " << foreground << " on " << background);
                const DacColor mix =
                    MixShade(static_cast<std::uint8_t>(shade), static_cast<std::uint16_t>(foreground),
                             static_cast<std::uint16_t>(background));
                distinct.insert({mix.red, mix.green, mix.blue});
                const int index = VirtualPixel(host->machine(), 119 + cell % 80, cell / 80);
                ASSERT_GE(index, 17);
                ASSERT_LE(index, 16 + 237);
                // A mix held by one of entries 1-237 shows in that entry's own
                // index; the others borrow one (the hand-worked cases above).
                for (int e = 1; e <= 237; ++e)
                    if (WorkingPalette[e].red == mix.red && WorkingPalette[e].green == mix.green &&
                        WorkingPalette[e].blue == mix.blue) {
                        // Entries up to 237 are not replaced once written, so the palette left
                        // after the run still tells what was drawn.
                        EXPECT_EQ(index, 16 + e);
                        ownIndex.insert({mix.red, mix.green, mix.blue});
                    }
            }
    // 384 pens give 274 mixes, so 110 repeat an earlier one. Each of the 237 entries with its own
    // index is met by some pixel.
    EXPECT_EQ(distinct.size(), 274u);
    EXPECT_EQ(ownIndex.size(), 237u);
    // 274 mixes: entries 1-253, then 21 more in 252 and 253 by turns.
    EXPECT_EQ(ShadeColorTable.Count, 252);
    std::set<std::array<int, 3>> entries;
    for (int e = 1; e <= 253; ++e)
        entries.insert({WorkingPalette[e].red, WorkingPalette[e].green, WorkingPalette[e].blue});
    EXPECT_EQ(entries.size(), 253u);
}

TEST(RenderCell, SmallViewIsOnePixelInBackgroundOrForeground) {
    struct Case {
        std::uint8_t code;
        std::uint8_t color;
    };
    // The small view shows no glyph shapes: 32, 10, 13 and 26 take the background and the other
    // codes tried take the foreground, even 0, which is blank in the normal view.
    const Case cases[] = {{32, 1},   {10, 1},  {13, 1},  {26, 1}, {0, 14},
                          {255, 14}, {65, 14}, {27, 14}, {9, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        auto host = RunCells("small", [&] {
            CellCursor = {3, 7};
            PenState = {6, 8, 1};
            RenderCell(c.code);
        });
        EXPECT_EQ(VirtualPixel(host->machine(), 122, 7), c.color);
        EXPECT_EQ(CountPixels(host->machine(), c.color), 1);
        EXPECT_EQ(CellCursor.Column, 4);
    }
}

TEST(RenderCell, NormalViewDrawsTheGlyphOrLeavesLineBreaksAlone) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        auto host = RunCells("normal", [&] {
            for (int i = 0; i < 16; ++i)
                PutPlanarPixel(static_cast<std::uint16_t>(8 + i % 4), static_cast<std::uint8_t>(4 + i / 4),
                               99);
            CellCursor = {2, 1};
            PenState = {3, 8, 5};
            RenderCell(static_cast<std::uint8_t>(code));
        });
        std::array<std::uint8_t, 16> expected;
        for (int i = 0; i < 16; ++i) {
            if (code == 10 || code == 13 || code == 26)
                expected[i] = 99;
            else if (code >= 176 && code <= 178)
                expected[i] = 17;
            else
                expected[i] = GlyphInk(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(i / 4),
                                       static_cast<std::uint8_t>(i % 4 + 1))
                                  ? 11
                                  : 5;
        }
        EXPECT_EQ(Block(host->machine(), 2, 1), expected);
        EXPECT_EQ(CellCursor.Column, 3);
        // The expected cell comes from GlyphInk itself, so blank 0 and 32 and solid 219 pin the
        // glyph data to shapes known in advance.
        if (code == 0 || code == 32) {
            EXPECT_EQ(expected, Solid(5));
        }
        if (code == 219) {
            EXPECT_EQ(expected, Solid(11));
        }
    }
}

TEST(RenderCell, OnlyTheExactTextSmallIsTheSmallView) {
    for (const char* mode : {"Small", "small ", "SMALL", ""}) {
        SCOPED_TRACE(testing::PrintToString(std::string(mode)));
        auto host = RunCells(mode, [] { RenderCell(219); });
        EXPECT_EQ(Block(host->machine(), 0, 0), Solid(7));
        // In the normal view x 119 belongs to column 29, which nothing draws here, so a colour at
        // this place would mean the small view was taken.
        EXPECT_EQ(VirtualPixel(host->machine(), 119, 0), 0);
    }
}

}  // namespace
