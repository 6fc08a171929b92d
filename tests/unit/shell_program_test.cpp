/*
 * Runs the whole program on a headless machine and checks its exit code, its console output and
 * the screen it leaves. Captures, key presses and the closing of the window are scheduled on the
 * host before RunPiece, because that call returns only when the program has ended; the final state
 * is then read from the host. Runs that get as far as the viewer or the selector must end in the
 * same exit screen. The last test calls the banner routine alone to pin down how its copies wrap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "program/art/exit_screen.h"
#include "program/shell/program.h"
#include "program/shell/uncrunch.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_mode.h"
#include "tests/support/program_piece.h"
#include "viewer_support.h"

namespace {

using viewer_test::FrameMiddleMs;
using viewer_test::Repeat;
using viewer_test::VirtualPixel;
using viewer_test::WriteFile;

constexpr std::uint8_t EscScan = 0x01;
// 73 characters long, which is why the cursor checks below expect column 73 after a copy that
// starts at column 0.
const std::string Banner = "TESSARIN can be used from the command line: TESSARIN FILENAME.ANS [small]";

class ProgramTest : public ::testing::Test {
protected:
    // Built before each test body, so the relative names the tests write and open belong to that
    // test's own folder.
    ScratchFolder directory_;
};

// The text screen as the common ending leaves it: the exit screen decoded
// over a cleared mode 3 screen, the cursor on the 14th row.
void ExpectExitScreen(const Machine& m) {
    // Cells are pairs of character and attribute. The buffer is cleared to grey blanks first
    // because the exit screen is decoded over it, and whatever the decoder skips must show the
    // cleared cell.
    std::uint8_t expected[TextScreenBytes];
    for (int i = 0; i < TextScreenBytes; i += 2) {
        expected[i] = ' ';
        expected[i + 1] = 0x07;
    }
    UncrunchScreen(ExitScreen, expected, ExitScreenLength);
    EXPECT_EQ(std::memcmp(m.console.textScreen, expected, TextScreenBytes), 0);
    // Rows count from 0, so 13 is the 14th row.
    EXPECT_EQ(m.console.cursorRow, 13);
    EXPECT_EQ(m.console.cursorColumn, 0);
    EXPECT_EQ(m.vga.mode, 0x03);
}

TEST_F(ProgramTest, AMissingNameGetsTheNotFoundLineAndExitCodeOne) {
    std::filesystem::create_directory("folder");
    // A directory is reported just like a missing file, and the message repeats the name in the
    // case it was typed.
    for (const char* name : {"NOSUCH.ANS", "nosuch.Ans", "folder"}) {
        SCOPED_TRACE(name);
        HeadlessHost host;
        EXPECT_EQ(RunPiece(host, ProgramMain, {name, "small"}), 1);
        EXPECT_EQ(host.console(), std::string("\xED\xCD\xC4 ") + name + " not found!\r\n");
        // No mode set means the name was rejected before the program touched the display.
        EXPECT_EQ(host.machine().vga.modeSets, 0u);
        EXPECT_TRUE(host.exitScreen().empty());
    }
}

TEST_F(ProgramTest, WithoutAVgaTheFatalLineEndsWithExitCodeZero) {
    WriteFile("art.ans", "x");
    // With or without a usable file the outcome is the same.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"art.ans"}}) {
        HeadlessHost host;
        EXPECT_EQ(RunPiece(host, ProgramMain, arguments, {.displayPresent = false}), 0);
        EXPECT_EQ(host.console(), "FATAL:VGA not found!\r\n");
        EXPECT_EQ(host.machine().vga.modeSets, 0u);
    }
}

TEST_F(ProgramTest, NoRoomForTheBlockEndsBeforeTheArgumentsAreLookedAt) {
    HeadlessHost host;
    // 0x0800 paragraphs of 16 bytes are 32 KB, half of a 64 KB segment, so the allocation has to
    // fail.
    EXPECT_EQ(RunPiece(host, ProgramMain, {"NOSUCH.ANS"}, {.freeParagraphsLimit = 0x0800}), 1);
    EXPECT_EQ(host.console(), "");  // no not-found line: the FATAL line is on the text screen
    EXPECT_EQ(host.exitScreen().rfind("FATAL:No room for one memory segment allocation!", 0), 0u);
}

TEST_F(ProgramTest, TheSecondArgumentChoosesTheViewAndFurtherOnesAreIgnored) {
    struct Case {
        std::vector<std::string> arguments;
        const char* viewMode;
        bool small;
    };
    // The second argument is trimmed and lower-cased, and both "s" and "SHRINK" end up as "small".
    // Other words are kept in ViewMode but give the normal view, as "x" does. The read-only file
    // shows that opening needs no write permission.
    const Case cases[] = {
        {{"art.ans"}, "", false},
        {{"art.ans", "s"}, "small", true},
        {{"art.ans", "SHRINK"}, "small", true},
        {{"art.ans", "small"}, "small", true},
        {{"art.ans", "normal"}, "normal", false},
        {{"art.ans", "x"}, "x", false},
        {{"art.ans", "small", "normal"}, "small", true},
        {{"art.ans", "normal", "small"}, "normal", false},
        {{"  art.ans ", " Small"}, "small", true},
        {{"locked.ans"}, "", false},
    };
    // One full block is enough to tell the views apart: the normal view lights pixels (0, 0) and
    // (3, 3) in colour 7, while the small view leaves them black and lights x 119.
    WriteFile("art.ans", "\xdb");
    WriteFile("locked.ans", "\xdb");
    std::filesystem::permissions("locked.ans", std::filesystem::perms::owner_read);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        HeadlessHost host;
        std::vector<int> pixels;  // x 0 and x 119 of line 0 once faded in
        // Taken 100 ms before Esc is pressed, while the picture is still up.
        host.CaptureAt(2400, [&pixels](const Machine& m) {
            pixels = {VirtualPixel(m, 0, 0), VirtualPixel(m, 3, 3), VirtualPixel(m, 119, 0)};
        });
        host.PressAt(2500, EscScan, 27);
        ASSERT_EQ(RunPiece(host, ProgramMain, c.arguments), 0);
        EXPECT_TRUE(TextEquals(ViewMode, c.viewMode));
        EXPECT_EQ(pixels, c.small ? (std::vector<int>{0, 0, 7}) : (std::vector<int>{7, 7, 0}));
        EXPECT_EQ(host.machine().vga.modeSets, 2u);  // 13h, then text mode
        EXPECT_EQ(host.machine().vga.mode, 0x03);
        EXPECT_EQ(host.console(), "");  // no banner, and the line breaks go to the screen
        ExpectExitScreen(host.machine());
        // FileBuffer is global and outlives the host, so the block must be given up before the
        // next case runs.
        EXPECT_EQ(FileBuffer.BlockSegment, 0);
    }
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheRunNormallyAtOnce) {
    WriteFile("art.ans", Repeat("\xb1\xdb", 2000));
    for (double closeMs : {50.0, 1000.0, 2400.0}) {  // caption, fades, scrolling
        SCOPED_TRACE(closeMs);
        HeadlessHost host;
        host.CloseAt(closeMs);
        EXPECT_EQ(RunPiece(host, ProgramMain, {"art.ans"}), 0);
        // The program has 20 ms of machine time to finish: closing at 50 ms must end the run
        // before 70 ms.
        EXPECT_LT(host.machine().clock.nowNs, static_cast<std::uint64_t>((closeMs + 20) * 1e6));
        ExpectExitScreen(host.machine());
        EXPECT_EQ(FileBuffer.BlockSegment, 0);
    }
}

TEST_F(ProgramTest, WithoutArgumentsTheBannerFadesThenTheSelectorRunsAndTheScreenFlashes) {
    WriteFile("art.ans", "x");
    // Arguments made of blanks or a tab count as no arguments.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"   "}, {" ", "\t"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        HeadlessHost host;
        // Sampled at 200, 700 and 1200 ms, once for each banner copy, since each copy is written
        // over the last in a darker attribute.
        std::vector<std::uint8_t> attributes;  // of the first cell, and the current one
        for (double ms : {200.0, 700.0, 1200.0})
            host.CaptureAt(
                ms, [&attributes](const Machine& m) { attributes.push_back(m.console.textScreen[1]); });
        std::uint8_t cursorColumn = 0;
        host.CaptureAt(1200, [&cursorColumn](const Machine& m) { cursorColumn = m.console.cursorColumn; });
        std::vector<int> flash;  // DAC entry 0 once a frame, when it is grey
        bool screenAllZero = false;
        for (std::uint64_t f = FrameAt(3000000000ull); f < FrameAt(9000000000ull); ++f)
            host.CaptureAt(FrameMiddleMs(f), [&](const Machine& m) {
                // Black frames before the flash are skipped, and recording stops after the first 0
                // that follows it. The list is therefore exactly the fade, 62 down to 0.
                if (m.vga.dac[0][0] == 0 && flash.empty()) return;
                if (flash.empty()) {
                    // With every pixel at 0 the whole screen shows DAC entry 0, so changing that
                    // one entry flashes all of it.
                    static std::uint8_t screen[200][320];
                    ScanOut(m, screen);
                    screenAllZero = true;
                    for (auto& line : screen)
                        for (std::uint8_t pixel : line) screenAllZero = screenAllZero && pixel == 0;
                }
                if (flash.empty() || flash.back() != 0) flash.push_back(m.vga.dac[0][0]);
            });
        host.PressAt(3000, EscScan, 27);
        ASSERT_EQ(RunPiece(host, ProgramMain, arguments, {.timeLimitMs = 20000}), 0);
        EXPECT_EQ(host.console(), Banner + std::string(80, '\b') + Banner + std::string(80, '\b') + Banner);
        EXPECT_EQ(attributes, (std::vector<std::uint8_t>{0x0F, 0x07, 0x08}));
        EXPECT_EQ(cursorColumn, 73);
        EXPECT_EQ(host.machine().console.attribute, 0x07);  // 15, then low video
        std::vector<int> expectedFlash;
        for (int v = 62; v >= 0; --v) expectedFlash.push_back(v);
        EXPECT_EQ(flash, expectedFlash);
        EXPECT_TRUE(screenAllZero);
        ExpectExitScreen(host.machine());
    }
}

TEST(UsageBanner, CopiesMeetAtTheStartOfTheLineTheFirstOneWrappedOnto) {
    HeadlessHost host;
    RunPiece(host, [] {
        // From column 10, 70 characters fit on row 0 and the last 3 wrap to row 1. The 80
        // backspaces stop at column 0 of row 1 instead of climbing back, so the second and third
        // copies start there and row 0 keeps the first one.
        CurrentMachine().console.cursorColumn = 10;
        ShowUsageBanner();
    });
    const std::uint8_t* screen = host.machine().console.textScreen;
    std::string row0, row1;
    for (int x = 10; x < 80; ++x) row0 += static_cast<char>(screen[2 * x]);
    // A row is 80 cells of two bytes, so row 1 starts at byte 160.
    for (int x = 0; x < 73; ++x) row1 += static_cast<char>(screen[160 + 2 * x]);
    EXPECT_EQ(row0, Banner.substr(0, 70));
    EXPECT_EQ(screen[2 * 10 + 1], 0x0F);  // only the first copy reached row 0
    EXPECT_EQ(row1, Banner);
    EXPECT_EQ(screen[160 + 1], 0x08);
    EXPECT_EQ(host.machine().console.cursorRow, 1);  // behind the third copy
    EXPECT_EQ(host.machine().console.cursorColumn, 73);
}

}  // namespace
