#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "program/art/intro_logo.h"
#include "program/art/text_colors.h"
#include "program/vga/working_palette.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/view_file.h"
#include "tests/support/port_log.h"
#include "tests/support/program_piece.h"
#include "tests/support/text_colors.h"
#include "viewer_support.h"

namespace {

using viewer_test::FrameMiddleMs;
using viewer_test::NowMs;
using viewer_test::StartAddress;
using viewer_test::VirtualPixel;
using viewer_test::WriteFile;

constexpr std::uint8_t EnterScan = 0x1C, EscScan = 0x01, SpaceScan = 0x39, UpScan = 0x48, DownScan = 0x50,
                       LeftScan = 0x4B, PageUpScan = 0x49;

// Well after the fade-in of a small file (about 140 frames, 2 s).
constexpr double ScrollingMs = 2500;

struct Sample {
    std::uint8_t dac[256][3];
    std::uint16_t start;
    std::uint8_t picMask;
};

class ViewTest : public ::testing::Test {
protected:
    // Views bytes as "view.ans" in viewMode; samples every frame up to untilMs.
    int View(const std::string& bytes, const char* viewMode, double sampleUntilMs = 0) {
        WriteFile("view.ans", bytes);
        samples_.clear();
        for (std::uint64_t f = 0; FrameMiddleMs(f) < sampleUntilMs; ++f)
            host_.CaptureAt(FrameMiddleMs(f), [this](const Machine& m) {
                Sample s;
                std::memcpy(s.dac, m.vga.dac, sizeof s.dac);
                s.start = StartAddress(m);
                s.picMask = m.keyboard.picMask;
                samples_.push_back(s);
            });
        const std::string mode = viewMode;
        return RunPiece(host_, [&mode] {
            AllocateFileBuffer();
            ViewMode = TextOf(mode.c_str());
            ViewAnsiFile(TextOf("view.ans"), ViewMode);
        });
    }

    ScratchFolder directory_;
    HeadlessHost host_;
    std::vector<Sample> samples_;
};

TEST(IntroLogo, RisesOneLinePerFrameFromTheBottomEdge) {
    HeadlessHost host;
    std::vector<std::vector<std::uint8_t>> frames;  // lines 180-199, x 0-63 of page 4
    for (int f = 0; f < 10; ++f)
        host.CaptureAt(FrameMiddleMs(f), [&frames](const Machine& m) {
            std::vector<std::uint8_t> pixels;
            for (int line = 780; line < 800; ++line)
                for (int x = 0; x < 64; ++x) pixels.push_back(VirtualPixel(m, x, line));
            frames.push_back(pixels);
        });
    RunPiece(host, [] {
        SetMode13h();
        InitPlanarState();
        EnterPlanarMode();
        SetDrawPage(4);
        SetVisiblePage(4);
        DrawIntroLogo();
    });
    ASSERT_EQ(frames.size(), 10u);
    for (int f = 0; f < 10; ++f) {
        SCOPED_TRACE(f);
        std::vector<std::uint8_t> expected(20 * 64, 0);
        for (int r = 0; r <= f; ++r) {
            const int line = 198 - f + r - 180;
            for (int c = 3; c < 64; ++c) {
                const std::uint8_t b = IntroLogo[64 * r + c];
                expected[64 * line + c - 3] = b == 253 ? 254 : b == 254 ? 255 : 0;
            }
        }
        EXPECT_EQ(frames[f], expected);
    }
}

TEST_F(ViewTest, CaptionFadesThenThePictureFadesInFromBlack) {
    // One light shade in bright white on blue: shade entry 1, index 17.
    host_.PressAt(ScrollingMs, EscScan, 27);
    ASSERT_EQ(View("\x1b[1;37;44m\xb0", "normal", 2400), 0);
    ASSERT_EQ(WorkingPalette[1].red, 15);
    ASSERT_EQ(WorkingPalette[1].blue, 48);
    // The first frame of the caption fade: white one step down.
    std::size_t first = 0;
    while (first < samples_.size() && samples_[first].dac[255][0] == 63) ++first;
    ASSERT_GT(first, 10u);  // after the ten caption frames
    ASSERT_LT(first + 127, samples_.size());
    for (int i = 0; i < 254; ++i)
        EXPECT_EQ(samples_[first - 1].dac[i][0] + samples_[first - 1].dac[i][2], 0) << i;
    for (int s = 1; s <= 63; ++s) {
        const Sample& sample = samples_[first + s - 1];
        SCOPED_TRACE(testing::Message() << "caption step " << s);
        EXPECT_EQ(sample.dac[254][0], std::max(0, 50 - s));
        EXPECT_EQ(sample.dac[254][2], std::max(0, 50 - s));
        EXPECT_EQ(sample.dac[255][1], 63 - s);
        EXPECT_EQ(sample.dac[15][0], 0);
    }
    // Then SetViewColors from level 63 down to 0, one level a frame, showing
    // the top of page 1.
    for (int level = 63; level >= 0; --level) {
        const Sample& sample = samples_[first + 63 + (63 - level)];
        SCOPED_TRACE(testing::Message() << "fade-in level " << level);
        EXPECT_EQ(sample.start, 0);
        for (int i = 1; i <= 15; ++i) {
            EXPECT_EQ(sample.dac[i][0], FadedBy(ExpectedTextColor(i).red, level)) << i;
            EXPECT_EQ(sample.dac[i][1], FadedBy(ExpectedTextColor(i).green, level)) << i;
            EXPECT_EQ(sample.dac[i][2], FadedBy(ExpectedTextColor(i).blue, level)) << i;
        }
        EXPECT_EQ(sample.dac[17][0], FadedBy(15, level));
        EXPECT_EQ(sample.dac[17][2], FadedBy(48, level));
        EXPECT_EQ(sample.dac[0][0] + sample.dac[16][0] + sample.dac[18][0] + sample.dac[254][0] +
                      sample.dac[255][0],
                  0);
    }
    EXPECT_EQ(samples_[first + 126].dac[17][1], 15);
    // The fade-out leaves every colour black and the keyboard interrupt on.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(host_.machine().vga.dac[i][0], 0) << i;
    EXPECT_EQ(host_.machine().keyboard.picMask, 0);
}

TEST_F(ViewTest, AnEmptyFileShowsTheCaptionThenABlackPicture) {
    std::vector<int> captionInk;
    host_.CaptureAt(500, [&captionInk](const Machine& m) {
        static std::uint8_t screen[200][320];
        ScanOut(m, screen);
        captionInk = {screen[189][0], screen[198][1], screen[199][1]};  // the L's corner and stroke
    });
    std::vector<int> pictureInk;
    host_.CaptureAt(2400, [&pictureInk](const Machine& m) {
        static std::uint8_t screen[200][320];
        ScanOut(m, screen);
        int ink = 0;
        for (auto& line : screen)
            for (std::uint8_t pixel : line) ink += pixel;
        pictureInk.push_back(ink);
    });
    host_.PressAt(ScrollingMs, SpaceScan, ' ');
    EXPECT_EQ(View("", "small", 2400), 0);
    EXPECT_EQ(captionInk, (std::vector<int>{254, 255, 0}));
    ASSERT_EQ(pictureInk.size(), 1u);
    EXPECT_EQ(pictureInk[0], 0);
    EXPECT_EQ(samples_.back().start, 0);
    EXPECT_EQ(samples_.back().dac[7][0], 41);  // faded in, nothing to show
}

TEST(SetViewColors, LowersEveryTargetByTheLevelAndLeavesOtherEntriesAlone) {
    for (int level : {63, 62, 41, 20, 1, 0}) {
        SCOPED_TRACE(level);
        HeadlessHost host;
        RunPiece(host, [level] {
            SetMode13h();
            for (int index : {0, 16, 254, 255}) SetDacColor(static_cast<std::uint8_t>(index), 9, 9, 9);
            for (int e = 1; e <= 253; ++e)
                WorkingPalette[e] = {static_cast<std::uint8_t>(e % 64),
                                     static_cast<std::uint8_t>(63 - e % 64),
                                     static_cast<std::uint8_t>(e / 4)};
            ShadeColorTable.Count = 253;  // entries from 238 on get no DAC entry
            SetViewColors(static_cast<std::uint8_t>(level));
        });
        const auto& dac = host.machine().vga.dac;
        for (int i = 1; i <= 15; ++i) {
            EXPECT_EQ(dac[i][0], FadedBy(ExpectedTextColor(i).red, level)) << i;
            EXPECT_EQ(dac[i][1], FadedBy(ExpectedTextColor(i).green, level)) << i;
            EXPECT_EQ(dac[i][2], FadedBy(ExpectedTextColor(i).blue, level)) << i;
        }
        for (int e = 1; e <= 237; ++e) {
            EXPECT_EQ(dac[16 + e][0], FadedBy(WorkingPalette[e].red, level)) << e;
            EXPECT_EQ(dac[16 + e][1], FadedBy(WorkingPalette[e].green, level)) << e;
            EXPECT_EQ(dac[16 + e][2], FadedBy(WorkingPalette[e].blue, level)) << e;
        }
        for (int index : {0, 16, 254, 255}) EXPECT_EQ(dac[index][0], 9) << index;
    }
}

// Start addresses sampled once a frame while keys are held.
TEST_F(ViewTest, HeldCursorKeysScrollOneLinePerFrameBetweenLines0And600) {
    host_.KeyDownAt(ScrollingMs, DownScan, 0);
    host_.KeyUpAt(12000, DownScan);
    host_.KeyDownAt(12500, UpScan, 0);
    host_.KeyUpAt(22000, UpScan);
    host_.PressAt(22500, EscScan, 27);
    ASSERT_EQ(View("x", "normal", 22400), 0);
    std::vector<std::uint16_t> lines;
    for (const Sample& s : samples_) lines.push_back(static_cast<std::uint16_t>(s.start / 80));
    const std::size_t pressed =
        static_cast<std::size_t>(FrameAt(static_cast<std::uint64_t>(ScrollingMs * 1e6)));
    EXPECT_EQ(lines[pressed - 1], 0);
    int steps = 0, maximum = 0;
    for (std::size_t f = pressed; f < lines.size(); ++f) {
        ASSERT_LE(std::abs(lines[f] - lines[f - 1]), 1) << "frame " << f;
        steps += lines[f] != lines[f - 1];
        maximum = std::max<int>(maximum, lines[f]);
    }
    EXPECT_EQ(maximum, 600);
    EXPECT_EQ(steps, 1200);  // 600 down, 600 up, never past either end
    EXPECT_EQ(lines[FrameAt(11900000000ull)], 600);
    EXPECT_EQ(lines.back(), 0);
    // Down for 100 frames moves exactly 100 lines.
    EXPECT_EQ(lines[pressed + 100] - lines[pressed], 100);
}

TEST_F(ViewTest, OnlyEnterEscAndSpaceEndTheView) {
    struct Case {
        std::uint8_t scan;
        bool ends;
    };
    const Case cases[] = {{EnterScan, true}, {EscScan, true},     {SpaceScan, true},
                          {LeftScan, false}, {PageUpScan, false}, {UpScan, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.scan));
        HeadlessHost host;
        WriteFile("view.ans", "x");
        host.PressAt(ScrollingMs, c.scan, 0);
        host.PressAt(ScrollingMs + 1000, EscScan, 27);
        std::uint8_t maskAfterKey = 0xFF;
        host.CaptureAt(ScrollingMs + 500,
                       [&maskAfterKey](const Machine& m) { maskAfterKey = m.keyboard.picMask; });
        ASSERT_EQ(RunPiece(host,
                           [] {
                               AllocateFileBuffer();
                               ViewMode = TextOf("normal");
                               ViewAnsiFile(TextOf("view.ans"), ViewMode);
                           }),
                  0);
        // The fade-out takes 64 frames after the key that ends the view.
        const double endedAfter = c.ends ? ScrollingMs : ScrollingMs + 1000;
        EXPECT_GT(NowMs(host), endedAfter + 64 * 1000.0 / 70);
        EXPECT_LT(NowMs(host), endedAfter + 67 * 1000.0 / 70);
        EXPECT_EQ(maskAfterKey, c.ends ? 0 : 2);
        EXPECT_EQ(host.machine().keyboard.picMask, 0);
    }
}

TEST_F(ViewTest, EntersBreakCodeSkipsTheStartAddressWrite) {
    // A start address poked into the CRTC survives while the port holds 9Ch
    // and is rewritten by the loop for any other code (here Left's break).
    struct Case {
        std::uint8_t releasedScan;
        std::uint8_t startHigh;
    };
    for (const Case& c : {Case{EnterScan, 0x12}, Case{LeftScan, 0x00}}) {
        SCOPED_TRACE(int(c.releasedScan));
        HeadlessHost host;
        WriteFile("view.ans", "x");
        host.PressAt(100, c.releasedScan, 0);  // released long before the loop starts
        host.CaptureAt(ScrollingMs, [&host](const Machine&) { host.machine().vga.crtc[0x0C] = 0x12; });
        std::uint8_t startHigh = 0xFF;
        host.CaptureAt(ScrollingMs + 200, [&startHigh](const Machine& m) { startHigh = m.vga.crtc[0x0C]; });
        host.PressAt(ScrollingMs + 300, EscScan, 27);
        ASSERT_EQ(RunPiece(host,
                           [] {
                               AllocateFileBuffer();
                               ViewMode = TextOf("normal");
                               ViewAnsiFile(TextOf("view.ans"), ViewMode);
                           }),
                  0);
        EXPECT_EQ(startHigh, c.startHigh);
        EXPECT_GT(NowMs(host), ScrollingMs + 300);
    }
}

TEST_F(ViewTest, AStillHeldEnterEndsTheViewRightAfterTheFadeIn) {
    host_.KeyDownAt(100, EnterScan, 13);  // never released
    std::vector<double> masked;
    for (double ms = 1500; ms < 2500; ms += 1)
        host_.CaptureAt(ms, [&masked, ms](const Machine& m) {
            if (m.keyboard.picMask == 2) masked.push_back(ms);
        });
    ASSERT_EQ(View("x", "normal", 2500), 0);
    ASSERT_FALSE(masked.empty());
    // One pass of the loop: masked for at most one frame.
    EXPECT_LE(masked.back() - masked.front(), 1000.0 / 70);
    // The fade-in had ended: level 0 was shown in the frame before.
    const Sample& before = samples_[FrameAt(static_cast<std::uint64_t>(masked.front() * 1e6)) - 1];
    EXPECT_EQ(before.dac[15][0], 63);
}

// The view is recorded once, when the fade-in is complete and before the
// scroll loop masks the keyboard, with the file, where the walk ended, the
// columns the view draws in and the pen the walk ended with. A run that ends there has made the same port
// writes as the first part of one that goes on, and keeps the same record.
TEST(ViewRecord, IsMadeWhenTheFadeInIsCompleteAndChangesNothing) {
    ScratchFolder directory;
    // 60 rows in the normal view: row 50 starts page 2, so the walk ends on
    // page 2, row 10, after two cells in bright yellow on blue.
    WriteFile("view.ans", viewer_test::Repeat("A\r\n", 60) + "\x1b[1;33;44m\xDB\xDB");
    struct Case {
        const char* mode;
        ViewExtent extent;
    };
    const Case cases[] = {{"normal", {2, 10, 2, false, 0, 320, 14, 1}},
                          {"small", {1, 60, 2, true, 119, 80, 14, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::pair<std::uint16_t, std::uint8_t>> writes[2];
        ViewRecord records[2];
        for (bool endAtView : {false, true}) {
            HeadlessHost host;
            host.PressAt(ScrollingMs, EscScan, 27);
            PortLog log;
            const std::string mode = c.mode;
            int code = RunPiece(host,
                                [&] {
                                    log.Attach(CurrentMachine());
                                    AllocateFileBuffer();
                                    ViewMode = TextOf(mode.c_str());
                                    ViewAnsiFile(TextOf("view.ans"), ViewMode);
                                },
                                {}, {.endAtView = endAtView});
            ASSERT_EQ(code, 0);
            EXPECT_EQ(host.outcome().result.endedAtView, endAtView);
            log.Collect();
            writes[endAtView] = log.writes;
            const Machine& m = host.machine();
            records[endAtView] = m.view;
            if (!endAtView) continue;
            // The machine as the view was recorded.
            EXPECT_EQ(m.view.shownNs, m.clock.nowNs);
            EXPECT_EQ(m.vga.dac[15][0], 63);  // every colour at its full level
            EXPECT_EQ(m.keyboard.picMask, 0);
            if (!c.extent.small) {
                EXPECT_EQ(VirtualPixel(m, 0, 200 + 4 * 10), 14);  // the full block, yellow
            }
        }
        ASSERT_LE(writes[1].size(), writes[0].size());
        EXPECT_TRUE(std::equal(writes[1].begin(), writes[1].end(), writes[0].begin()));
        EXPECT_LT(writes[1].size(), writes[0].size()) << "the run went on past the view";
        for (const ViewRecord& record : records) {
            EXPECT_TRUE(record.shown);
            EXPECT_EQ(std::string(record.fileName.chars, record.fileName.length), "view.ans");
            const ViewExtent& e = record.extent;
            EXPECT_EQ(e.page, c.extent.page);
            EXPECT_EQ(e.row, c.extent.row);
            EXPECT_EQ(e.column, c.extent.column);
            EXPECT_EQ(e.small, c.extent.small);
            EXPECT_EQ(e.left, c.extent.left);
            EXPECT_EQ(e.columns, c.extent.columns);
            EXPECT_EQ(e.foreground, c.extent.foreground);
            EXPECT_EQ(e.background, c.extent.background);
        }
        EXPECT_EQ(records[0].shownNs, records[1].shownNs);
    }
}

}  // namespace
