// The selector loop: stars, the two-phase fade, key handling, and whole
// visits through the headless host.
#include "program/selector/selector_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/pc.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_screen.h"
#include "program/vga/linear_mode.h"
#include "program/vga/working_palette.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_mode.h"
#include "selector_test_support.h"
#include "tests/support/program_piece.h"
#include "tests/support/text_colors.h"

namespace {

using namespace selector_test;

// Every star but the first far off screen for the next two frames.
void ParkStars() {
    // z 3 puts the parked star at column 154 + 49 * 256 / 3 = 4335, and the next frame's z 2 puts
    // it at 6426, both far beyond column 319. The recorded point (-1, -1) gives the erase step
    // nothing to clear.
    for (int i = 1; i <= StarCount; ++i) StarField[i] = {49, 24, 3, -1, -1};
}

// Each case runs one frame on its own machine with star 1 under test and the rest parked. The
// expected points follow column = 154 + x * 256 / z and row = 98 + y * 256 / z with the quotient
// truncated towards zero, so {10, -5, 100} gives 154 + 25 = 179 and 98 - 12 = 86.
TEST(SelectorStars, ProjectTruncatingAndDrawOnlyOnBlack) {
    struct Case {
        Star star;
        std::uint8_t under;  // pixel at the expected point before the frame
        int screenX, screenY;
        std::uint8_t after;  // pixel there after the frame
    };
    // Depth also picks the colour: 199 at z 100 and 149 at z 200, so a nearer star gets a higher
    // index. The last three cases put a non-black pixel under the star, which must survive the
    // frame.
    const std::vector<Case> cases = {
        {{10, -5, 100, -1, -1}, 0, 179, 86, 199},
        {{-10, 5, 100, -1, -1}, 0, 129, 110, 199},  // -25.6 truncates to -25
        {{-50, -25, 200, -1, -1}, 0, 90, 66, 149},
        {{49, 24, 2, -1, -1}, 0, 6426, 3170, 0},     // off screen: nothing drawn
        {{49, 3, 76, -1, -1}, 0, 319, 108, 0},       // column 319 never gets a star
        {{5, 19, 48, -1, -1}, 0, 180, 199, 0},       // nor line 199
        {{10, -5, 100, -1, -1}, 253, 179, 86, 253},  // a name pixel stays
        {{10, -5, 100, -1, -1}, 7, 179, 86, 7},      // a backdrop pixel stays
        {{10, -5, 100, -1, -1}, 180, 179, 86, 180},  // another star's pixel stays
    };
    for (const Case& c : cases) {
        OnSelectorMachine([&] {
            ParkStars();
            StarField[1] = c.star;
            // The off-screen case expects column 6426, where a pixel access would fall outside the
            // 320 by 200 picture, so both the set-up and the check of the pixel are skipped for
            // it.
            bool onScreen = c.screenX < 320 && c.screenY < 200;
            if (onScreen) PutPixel(c.screenX, c.screenY, c.under);
            StepStarField();
            EXPECT_EQ(StarField[1].screenX, c.screenX);
            EXPECT_EQ(StarField[1].screenY, c.screenY);
            // The depth drops by one after the projection: the expected points and colours fit the
            // old z, not z - 1.
            EXPECT_EQ(StarField[1].z, c.star.z - 1);
            if (onScreen) {
                EXPECT_EQ(GetPixel(c.screenX, c.screenY), c.after);
            }
            // Counts every non-black pixel except the expected point, so a parked star that lands
            // on screen or a star drawn at a wrong place fails the case.
            int stars = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    stars += GetPixel(x, y) != 0 && !(x == c.screenX && y == c.screenY);
            EXPECT_EQ(stars, 0) << "only the one star is drawn";
        });
    }
}

// A frame first clears the point each star recorded in the frame before, but just when the pixel
// there still holds a star colour. The pairs probe both edges of that range: 20 and 249 are
// cleared, 19 and 250 stay.
TEST(SelectorStars, EraseClearsOnlyStarColours) {
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> cases = {
        {149, 0}, {249, 0}, {20, 0}, {199, 0}, {19, 19}, {11, 11}, {250, 250}, {252, 252}, {253, 253},
    };
    for (const auto& [before, after] : cases) {
        OnSelectorMachine([&] {
            ParkStars();
            StarField[1] = {-50, -25, 3, 300, 100};  // recorded point above screen columns: skipped
            // At z 3 this star projects to column 154 - 4266, far off screen, so nothing is drawn
            // over the result and the pixel at (100, 100) shows the erase alone.
            StarField[2] = {-50, -25, 3, 100, 100};
            PutPixel(100, 100, before);
            // Column 300 does not fit in a byte but lies within the 320 columns, and 150 is a star
            // colour, so this pixel must go to black.
            PutPixel(300, 100, 150);
            StepStarField();
            EXPECT_EQ(GetPixel(100, 100), after) << int(before);
            EXPECT_EQ(GetPixel(300, 100), 0) << "a recorded point on screen is erased";
        });
    }
    // Taken as plain offsets, row * 320 + column, the point (320, 100) would be pixel (0, 101) and
    // (-1, 5) would be pixel (319, 4). Both hold a star colour, so an erase without a column check
    // would clear them.
    OnSelectorMachine([] {
        ParkStars();
        StarField[1] = {-50, -25, 3, 320, 100};  // off screen to the right wraps onto the next line
        StarField[2] = {-50, -25, 3, -1, 5};
        PutPixel(0, 101, 150);
        PutPixel(319, 4, 150);
        StepStarField();
        EXPECT_EQ(GetPixel(0, 101), 150);
        EXPECT_EQ(GetPixel(319, 4), 150);
    });
}

// Covers the two ways a star gets new values: the set-up of the whole field and the rebirth of a
// star that has come too near. The fixed seed makes the random values the same on each run.
TEST(SelectorStars, SetUpAndRebirthStayInRange) {
    OnSelectorMachine([] {
        RandomSeed(12345);
        // Gives each star a different recorded column, so that a set-up which overwrites the
        // recorded points shows up below.
        for (int i = 1; i <= StarCount; ++i) StarField[i].screenX = static_cast<std::int16_t>(i);
        InitStarField();
        for (int i = 1; i <= StarCount; ++i) {
            const Star& s = StarField[i];
            // The set-up excludes x = 0 and allows y = 0. For a reborn star it is the other way
            // round: the check further down excludes y = 0 and allows x = 0.
            ASSERT_TRUE(s.x >= -50 && s.x <= 49 && s.x != 0) << i;
            ASSERT_TRUE(s.y >= -25 && s.y <= 24) << i;
            ASSERT_TRUE(s.z >= 2 && s.z <= 200) << i;
            ASSERT_EQ(s.screenX, i) << "recorded points are kept";
        }
        // Depth 1 is the end of a star's flight. One step must replace every star, and all of them
        // come out at z 199.
        for (int i = 1; i <= StarCount; ++i) StarField[i] = {5, 5, 1, -1, -1};
        StepStarField();
        for (int i = 1; i <= StarCount; ++i) {
            const Star& s = StarField[i];
            ASSERT_EQ(s.z, 199);
            ASSERT_TRUE(s.x >= -50 && s.x <= 49) << i;
            ASSERT_TRUE(s.y >= -25 && s.y <= 24 && s.y != 0) << i;
        }
    });
}

// Compares the DAC with the working palette dimmed by level; at level 0 the two must be equal. A
// failed ASSERT leaves just this helper, so the calling test goes on with its next check.
void ExpectDacFaded(int first, int last, int level, const char* when) {
    const Machine& m = CurrentMachine();
    for (int i = first; i <= last; ++i) {
        const DacColor& t = WorkingPalette[i];
        ASSERT_EQ(m.vga.dac[i][0], FadedBy(t.red, level)) << when << " entry " << i;
        ASSERT_EQ(m.vga.dac[i][1], FadedBy(t.green, level)) << when << " entry " << i;
        ASSERT_EQ(m.vga.dac[i][2], FadedBy(t.blue, level)) << when << " entry " << i;
    }
}

void ExpectDacBlack(int first, int last, const char* when) {
    const Machine& m = CurrentMachine();
    for (int i = first; i <= last; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(m.vga.dac[i][c], 0) << when << " entry " << i;
}

// The level starts at 63 and drops by 2 a frame: 61 after frame 1, 1 after frame 31, and 0 instead
// of -1 after frame 32. Entries 140 to 255 rise in the first phase. The level then starts again
// from 63 for entries 1 to 11, which are done at frame 64.
TEST(SelectorFade, TwoPhasesOfThirtyTwoFrames) {
    OnSelectorMachine([] {
        NameCount = 0;
        Selection = {0, 0};
        DrawSelectorScreen();
        // Selector pixels do not use entry 254, so it can carry known values. At level 61 its red
        // of 63 must come out as 63 - 61 = 2.
        WorkingPalette[254] = {63, 62, 61};
        FadeLevel = 63;
        FadePhase = 1;
        StepFadeIn();  // frame 1
        ExpectDacFaded(140, 255, 61, "frame 1");
        EXPECT_EQ(CurrentMachine().vga.dac[254][0], 2);
        EXPECT_EQ(CurrentMachine().vga.dac[250][1], 0);
        ExpectDacBlack(0, 139, "frame 1");
        for (int frame = 2; frame <= 32; ++frame) StepFadeIn();
        ExpectDacFaded(140, 255, 0, "frame 32");
        ExpectDacBlack(0, 139, "frame 32");
        EXPECT_EQ(FadePhase, 2);
        StepFadeIn();  // frame 33: level 61 is above every backdrop target
        ExpectDacBlack(1, 11, "frame 33");
        EXPECT_EQ(FadeLevel, 61);
        StepFadeIn();  // frame 34
        ExpectDacFaded(1, 11, 59, "frame 34");
        // At level 59 the first backdrop entry shows a red of 1, the first trace of the second
        // phase.
        EXPECT_EQ(CurrentMachine().vga.dac[1][0], 1);
        for (int frame = 35; frame <= 64; ++frame) StepFadeIn();
        ExpectDacFaded(1, 11, 0, "frame 64");
        ExpectDacBlack(12, 139, "frame 64");
        EXPECT_EQ(FadePhase, 3);
        // From frame 65 on the DAC is left alone.
        SetDacColor(5, 1, 2, 3);
        // These values differ from the faded palette, so a further fade step that still wrote to
        // the DAC would replace them.
        SetDacColor(200, 4, 5, 6);
        StepFadeIn();
        EXPECT_EQ(CurrentMachine().vga.dac[5][0], 1);
        EXPECT_EQ(CurrentMachine().vga.dac[200][2], 6);
    });
}

// One key press: the number of names in the grid, the cell selected before, the key, and the cell
// expected after it.
struct KeyCase {
    int names;
    GridCell from;
    std::uint8_t key;
    GridCell to;
};

// Drives HandleKey directly, without the loop. A move to a cell without a name leaves the
// selection where it is, and an empty grid keeps it at (0, 0) for all four directions.
TEST(SelectorKeys, MovesStayOnTheNames) {
    // Columns hold 25 names each, so 30 names fill column 0 and rows 0 to 4 of column 1. Right
    // from (0, 10) would need name 36 and is refused, while right from (0, 4) reaches name 30.
    // Down from row 24 does not go on to the next column. The letters H, P, K and M act as up,
    // down, left and right, being the second bytes of the PC's cursor key codes.
    const std::vector<KeyCase> cases = {
        {30, {0, 10}, RightKey, {0, 10}}, {30, {0, 4}, RightKey, {1, 4}},   {30, {1, 4}, DownKey, {1, 4}},
        {30, {1, 4}, UpKey, {1, 3}},      {30, {1, 0}, LeftKey, {0, 0}},    {30, {0, 24}, DownKey, {0, 24}},
        {30, {0, 0}, UpKey, {0, 0}},      {30, {0, 0}, LeftKey, {0, 0}},    {125, {4, 7}, RightKey, {4, 7}},
        {125, {3, 7}, RightKey, {4, 7}},  {125, {4, 24}, DownKey, {4, 24}}, {0, {0, 0}, RightKey, {0, 0}},
        {0, {0, 0}, DownKey, {0, 0}},     {0, {0, 0}, UpKey, {0, 0}},       {0, {0, 0}, LeftKey, {0, 0}},
        {30, {0, 4}, 'M', {1, 4}},        {30, {0, 5}, 'H', {0, 4}},        {30, {0, 5}, 'P', {0, 6}},
        {30, {1, 2}, 'K', {0, 2}},        {30, {0, 5}, 0, {0, 5}},          {30, {0, 5}, 'x', {0, 5}},
        {30, {0, 5}, EscKey, {0, 5}},
    };
    for (const KeyCase& c : cases) {
        OnSelectorMachine([&] {
            for (int k = 1; k <= c.names; ++k)
                StoreName(NameTable[k], TextOf(("NAME" + std::to_string(k)).c_str()));
            NameCount = static_cast<std::uint16_t>(c.names);
            Selection = c.from;
            DrawSelectorScreen();
            // Selection and HighlightedCell start out equal, so the checks after the key show that
            // a move updates both.
            HighlightedCell = Selection;
            std::string where = "names " + std::to_string(c.names) + " from (" +
                                std::to_string(c.from.column) + ", " + std::to_string(c.from.row) + ") key " +
                                std::to_string(c.key);
            // The result is false for every key in the table, Esc included, which moves nothing
            // here.
            EXPECT_FALSE(HandleKey(c.key)) << where;
            EXPECT_EQ(Selection.column, c.to.column) << where;
            EXPECT_EQ(Selection.row, c.to.row) << where;
            EXPECT_EQ(HighlightedCell.column, c.to.column) << where;
            EXPECT_EQ(HighlightedCell.row, c.to.row) << where;
            // The box stands at the new cell only.
            std::vector<std::string> cells;
            for (int k = 1; k <= c.names; ++k) cells.push_back("NAME" + std::to_string(k));
            EXPECT_EQ(ScreenDifferences(ScreenOf(CurrentMachine()),
                                        ExpectedSelectorScreen(cells, c.to.column, c.to.row)),
                      "")
                << where;
        });
    }
}

// A run of the selector as the program starts it, with the file buffer held.
struct SelectorRun {
    // Key presses and captures are scheduled on the host before Run, which plays the whole session
    // on the virtual clock.
    HeadlessHost host;
    int exitCode = -1;
    bool returned = false;
    std::uint64_t returnedAtNs = 0;

    // The returned flag is set after RunSelector comes back, so it stays false when the program
    // ends from inside the selector, whatever the exit code. The file buffer is allocated first
    // because opening a file from the selector loads it there.
    void Run() {
        exitCode = RunPiece(host, [this] {
            AllocateFileBuffer();
            RunSelector();
            returned = true;
            returnedAtNs = CurrentMachine().clock.nowNs;
        });
    }
};

void AddNumberedFiles(ScratchFolder& folder, int count) {
    // Starting at 100 keeps the names equally long, so 125 files run from S100.ANS to S224.ANS and
    // their text order is their number order.
    for (int i = 0; i < count; ++i) folder.Write("S" + std::to_string(100 + i) + ".ANS");
}

// Reads the name table as the selector filled it, from entry 1, so it has to be called during or
// after a run. Tests thereby compare the picture with the listing and not with an assumed order.
std::vector<std::string> GridNames() {
    std::vector<std::string> cells;
    for (int k = 1; k <= NameCount; ++k) cells.emplace_back(NameTable[k].chars, NameTable[k].length);
    return cells;
}

// Runs with a single name and with all 5 * 25 = 125 cells filled. The fade takes 64 frames, about
// 914 ms at 70 Hz, so the first capture at 1000 ms already sees the final colours.
TEST(SelectorLoop, AfterTheFadeStarsFlyBehindTheWholePicture) {
    for (int files : {1, 125}) {
        ScratchFolder folder;
        AddNumberedFiles(folder, files);
        SelectorRun run;
        std::vector<int> starPixels;
        for (double ms : {1000.0, 1500.0, 2250.0, 3000.0}) {
            run.host.CaptureAt(ms, [&](const Machine& m) {
                int stars = 0;
                ExpectPictureWithStars(m, GridNames(), 0, 0, stars);
                starPixels.push_back(stars);
                for (int i = 0; i < 256; ++i) {
                    DacColor t = SelectorColorTarget(static_cast<std::uint8_t>(i));
                    // Entries that the selector does not use must have stayed black.
                    if (!IsSelectorColor(static_cast<std::uint8_t>(i))) t = {0, 0, 0};
                    if (i >= 254) continue;  // not used by any selector pixel
                    ASSERT_EQ(m.vga.dac[i][0], t.red) << "DAC " << i;
                    ASSERT_EQ(m.vga.dac[i][1], t.green) << "DAC " << i;
                    ASSERT_EQ(m.vga.dac[i][2], t.blue) << "DAC " << i;
                }
            });
        }
        run.host.PressAt(3500, "Esc");
        run.Run();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.returned);
        // Without this count, a capture that did not run would go unnoticed, since the loop below
        // checks just what was pushed.
        ASSERT_EQ(starPixels.size(), 4u);
        for (int stars : starPixels) EXPECT_GT(stars, 100) << "the starfield is flying";
        EXPECT_EQ(run.host.machine().vga.modeSets, 1u);
        EXPECT_EQ(run.host.machine().vga.mode, 0x13);
    }
}

TEST(SelectorLoop, FramesFollowTheDisplayRefresh) {
    ScratchFolder folder;
    AddNumberedFiles(folder, 3);
    SelectorRun run;
    std::uint8_t phaseAt600 = 0, phaseAt1000 = 0;
    std::int16_t levelAt300 = 0;
    // A visit starts at once; frame n of it falls about n / 70 s later.
    run.host.CaptureAt(307, [&](const Machine&) { levelAt300 = FadeLevel; });
    // 600 ms is about frame 42, inside the second phase of frames 33 to 64, and 1000 ms is about
    // frame 70, after the fade.
    run.host.CaptureAt(600, [&](const Machine&) { phaseAt600 = FadePhase; });
    run.host.CaptureAt(1000, [&](const Machine&) { phaseAt1000 = FadePhase; });
    run.host.PressAt(1100, "Esc");
    run.Run();
    EXPECT_TRUE(run.returned);
    // 307 ms is 21.5 frame times at 70 Hz, the middle of frame 21, so a small shift in timing does
    // not change the level of 63 - 42 = 21.
    EXPECT_EQ(levelAt300, 63 - 2 * 21) << "frame 21 at 300-314 ms";
    EXPECT_EQ(phaseAt600, 2);
    EXPECT_EQ(phaseAt1000, 3);
}

// At 100 ms about 7 of the first 32 fade frames have run. Esc must end the visit there, without
// finishing the fade, so the phase and level keep their unfinished values.
TEST(SelectorLoop, EscDuringTheFirstFadeReturnsAtOnce) {
    ScratchFolder folder;
    AddNumberedFiles(folder, 3);
    SelectorRun run;
    run.host.PressAt(100, "Esc");
    run.Run();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(FadePhase, 1);
    EXPECT_GT(FadeLevel, 0);
    // Two frame times of 1/70 s are about 28.6 ms, which puts the limit at about 128.6 ms.
    EXPECT_LT(run.returnedAtNs, 100000000ull + 2 * 1000000000ull / 70) << "within the frame that read Esc";
    const Machine& m = run.host.machine();
    EXPECT_LT(m.vga.dac[250][1], 60) << "palette only partly faded in";
    EXPECT_EQ(m.vga.mode, 0x13);
}

TEST(SelectorLoop, CursorKeysTakeTwoFramesAndMoveTheHighlight) {
    ScratchFolder folder;
    AddNumberedFiles(folder, 30);
    SelectorRun run;
    struct Step {
        double ms;
        const char* key;
        GridCell after;
    };
    // The second Right at 1600 ms would need name 53 of 30 and leaves the cell alone, and so does
    // Z, which is no selector key.
    const std::vector<Step> steps = {
        {1000, "Down", {0, 1}}, {1200, "Down", {0, 2}}, {1400, "Right", {1, 2}}, {1600, "Right", {1, 2}},
        {1800, "K", {0, 2}},    {2000, "M", {1, 2}},    {2200, "H", {1, 1}},     {2400, "P", {1, 2}},
        {2600, "Up", {1, 1}},   {2800, "Left", {0, 1}}, {3000, "Z", {0, 1}},
    };
    std::vector<GridCell> seen;
    for (const Step& step : steps) {
        ASSERT_TRUE(run.host.PressAt(step.ms, step.key));
        // Two frames last about 29 ms, so 150 ms after the key the move is complete, and the next
        // key is still 50 ms away. The capture runs later, inside Run, when this loop's step is
        // gone; it therefore uses just seen and the program's globals.
        run.host.CaptureAt(step.ms + 150, [&](const Machine& m) {
            seen.push_back(Selection);
            int stars = 0;
            ExpectPictureWithStars(m, GridNames(), Selection.column, Selection.row, stars);
        });
    }
    run.host.PressAt(3500, "Esc");
    run.Run();
    EXPECT_TRUE(run.returned);
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(seen[i].column, steps[i].after.column) << "after " << steps[i].key << " at " << steps[i].ms;
        EXPECT_EQ(seen[i].row, steps[i].after.row) << "after " << steps[i].key << " at " << steps[i].ms;
    }
}

// A subfolder is not listed, so the grid is empty and there is no file for Space or Enter to open.
TEST(SelectorLoop, SpaceAndEnterOpenNothingInAnEmptyFolder) {
    ScratchFolder folder;
    folder.AddFolder("only-a-folder");
    SelectorRun run;
    // Opening a file sets ViewMode to "normal" or "small", so this text survives just when no view
    // was started.
    ViewMode = TextOf("untouched");
    run.host.PressAt(500, "Space");
    run.host.PressAt(700, "Enter");
    run.host.PressAt(900, "Right");
    run.host.PressAt(1100, "Down");
    // The -1 remains if the capture does not run, and the last check of the test then fails.
    int stars = -1;
    run.host.CaptureAt(1500, [&](const Machine& m) {
        stars = 0;
        ExpectPictureWithStars(m, {}, 0, 0, stars);
    });
    run.host.PressAt(1600, "Esc");
    run.Run();
    EXPECT_TRUE(run.returned);
    EXPECT_EQ(NameCount, 0);
    EXPECT_EQ(Selection.column, 0);
    EXPECT_EQ(Selection.row, 0);
    EXPECT_TRUE(TextEquals(ViewMode, "untouched"));
    EXPECT_EQ(run.host.machine().vga.modeSets, 1u) << "no view was opened";
    EXPECT_EQ(run.host.machine().vga.mode, 0x13);
    EXPECT_GE(stars, 0);
}

// The bytes the viewer loaded last.
std::string LoadedFile() {
    std::string bytes;
    // The buffer counts from offset 1 and EndOffset is one past the last byte: a file of 13 bytes
    // has EndOffset 14. An empty file gives an empty string.
    for (std::uint32_t offset = 1; offset < FileBuffer.EndOffset; ++offset)
        bytes.push_back(static_cast<char>(ReadBufferByte(static_cast<std::uint16_t>(offset))));
    return bytes;
}

// Right and two times Down lead to cell (1, 2), entry 28 of 30. Space opens it in the normal view
// and Enter, after the return, in the small one. Both views must load the same file and come back
// to the same cell.
TEST(SelectorLoop, SpaceAndEnterViewTheSelectedFileAndComeBackToIt) {
    ScratchFolder folder;
    for (int i = 0; i < 30; ++i) {
        std::string name = "V" + std::to_string(100 + i) + ".ANS";
        // Each file contains its own name, so the loaded bytes tell which file was opened.
        folder.Write(name, "file " + name);
    }
    SelectorRun run;
    struct Seen {
        std::string viewMode, loaded;
        // Starts as true, the value the test rejects, so a view that was not captured fails.
        bool chained = true;
    };
    Seen inNormal, inSmall;
    std::string selectedName;
    // Column 9 is outside the five columns of the grid, so a capture that did not run cannot pass
    // as a cell.
    GridCell afterNormal{9, 9}, afterSmall{9, 9};
    int starsAfterNormal = -1;
    // The returned capture keeps a reference to the given Seen, which must therefore outlive Run.
    auto seeView = [](Seen& seen) {
        return [&seen](const Machine& m) {
            seen.viewMode.assign(ViewMode.chars, ViewMode.length);
            seen.loaded = LoadedFile();
            seen.chained = (m.vga.sequencer[4] & 0x08) != 0;  // Memory Mode chain-4
        };
    };
    run.host.PressAt(1000, "Right");
    run.host.PressAt(1200, "Down");
    run.host.PressAt(1400, "Down");
    run.host.CaptureAt(1550, [&](const Machine&) {
        // The name is looked up through the selected cell, so the test does not depend on the
        // order of the listing.
        const NameEntry& name = NameTable[CellEntry(Selection.column, Selection.row)];
        selectedName.assign(name.chars, name.length);
    });
    run.host.PressAt(1600, "Space");
    run.host.CaptureAt(3000, seeView(inNormal));
    run.host.PressAt(5000, "Esc");  // ends the view, not the selector
    run.host.CaptureAt(8000, [&](const Machine& m) {
        afterNormal = Selection;
        starsAfterNormal = 0;
        ExpectPictureWithStars(m, GridNames(), 1, 2, starsAfterNormal);
    });
    run.host.PressAt(8500, "Enter");
    run.host.CaptureAt(10000, seeView(inSmall));
    // The same key that opens a file in the selector ends a view, so this press must come while
    // the small view is running.
    run.host.PressAt(12000, "Space");  // ends the view
    run.host.CaptureAt(14000, [&](const Machine&) { afterSmall = Selection; });
    run.host.PressAt(14500, "Esc");
    run.Run();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.returned);

    ASSERT_FALSE(selectedName.empty());
    EXPECT_EQ(inNormal.viewMode, "normal");
    EXPECT_EQ(inNormal.loaded, "file " + selectedName);
    EXPECT_EQ(inSmall.viewMode, "small");
    EXPECT_EQ(inSmall.loaded, "file " + selectedName);
    EXPECT_FALSE(inNormal.chained) << "the viewer's unchained planes, not the selector's mode 13h";
    EXPECT_FALSE(inSmall.chained);
    // Each view comes back to a fresh visit on the same cell.
    EXPECT_EQ(afterNormal.column, 1);
    EXPECT_EQ(afterNormal.row, 2);
    EXPECT_GT(starsAfterNormal, 100);
    EXPECT_EQ(afterSmall.column, 1);
    EXPECT_EQ(afterSmall.row, 2);
    // Visit, view, visit, view, visit.
    EXPECT_EQ(run.host.machine().vga.modeSets, 5u);  // the selector, then a view each time
    EXPECT_EQ(run.host.machine().vga.mode, 0x13);
}

}  // namespace
