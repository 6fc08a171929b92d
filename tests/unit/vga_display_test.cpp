// The display layer through the machine model: register writes, memory and
// what the CRT controller scans out.
#include <gtest/gtest.h>

#include <cstring>

#include "hosts/headless/headless_host.h"
#include "platform/pc.h"
#include "program/vga/linear_mode.h"
#include "program/vga/planar_mode.h"
#include "tests/support/port_log.h"
#include "tests/support/program_piece.h"

namespace {

using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// GoogleTest builds this fixture anew for each test, but several runs inside one test share its
// host. An ASSERT in a body passed to Run returns from that lambda, not from the test.
class DisplayTest : public ::testing::Test {
protected:
    int Run(const std::function<void()>& body) { return RunPiece(host, body); }
    Machine& m() { return host.machine(); }
    HeadlessHost host;
};

TEST_F(DisplayTest, PixelAddressWrapsInSixteenBits) {
    Run([&] {
        SetMode13h();
        PutPixel(10, 20, 7);
        EXPECT_EQ(GetPixel(10, 20), 7);
        // 320 x 205 = 65,600, which wraps to offset 64 on line 0.
        PutPixel(0, 205, 9);
        EXPECT_EQ(GetPixel(64, 0), 9);
        // In mode 13h offset o lies in plane o mod 4 at o rounded down to 4.
        EXPECT_EQ(m().vga.planes[0][64], 9);
        // Offset 20 * 320 + 10 = 6,410 has remainder 2, so the byte is in plane 2 at 6,408. The
        // column alone gives the plane because 320 is a multiple of 4.
        EXPECT_EQ(m().vga.planes[10 & 3][20 * 320 + 8], 7);
    });
}

TEST_F(DisplayTest, ConditionalPixelsTestTheCurrentColour) {
    Run([&] {
        SetMode13h();
        struct Case {
            std::uint8_t before, low, high;
            bool writes;
        };
        // Both ends belong to the range: 20 and 249 are written, 19 and 250 are not. Low above
        // high, as in 200 to 100, matches nothing. No starting colour is 1, so a write of 1 cannot
        // be mistaken for the old pixel.
        const Case cases[] = {{20, 20, 249, true},    {249, 20, 249, true},  {128, 20, 249, true},
                              {19, 20, 249, false},   {250, 20, 249, false}, {0, 20, 249, false},
                              {100, 200, 100, false}, {100, 100, 100, true}};
        for (const Case& c : cases) {
            PutPixel(5, 5, c.before);
            PutPixelInRange(5, 5, 1, c.low, c.high);
            EXPECT_EQ(GetPixel(5, 5), c.writes ? 1 : c.before)
                << int(c.before) << " in " << int(c.low) << "-" << int(c.high);
        }
        PutPixel(6, 6, 3);
        PutPixelIfEquals(6, 6, 8, 0);
        EXPECT_EQ(GetPixel(6, 6), 3);
        PutPixelIfEquals(6, 6, 8, 3);
        EXPECT_EQ(GetPixel(6, 6), 8);
    });
}

TEST_F(DisplayTest, FillScreenLeavesTheInvisibleTailAlone) {
    Run([&] {
        SetMode13h();
        // The 1,536 bytes past 320 x 200 = 64,000 get a marker. The counter is 32 bits wide
        // because a 16-bit one would wrap to 0 before 65,536 and the loop would not end.
        for (std::uint32_t o = 64000; o < 65536; ++o) VideoWrite(static_cast<std::uint16_t>(o), 0x55);
        FillScreen(4);
        // A stride of 61 leaves remainder 1 on division by 4, so successive samples take the four
        // planes in turn. It steps over the border from 63,989 to 64,050, hence the two exact
        // checks below.
        for (std::uint32_t o = 0; o < 65536; o += 61)
            ASSERT_EQ(VideoRead(static_cast<std::uint16_t>(o)), o < 64000 ? 4 : 0x55) << o;
        EXPECT_EQ(VideoRead(63999), 4);
        EXPECT_EQ(VideoRead(64000), 0x55);
    });
}

TEST_F(DisplayTest, DacColorIsFourWritesAndTheDacMovesOn) {
    PortLog log;
    Run([&] {
        log.Attach(m());
        SetDacColor(17, 15, 15, 48);
        log.Detach(m());
        EXPECT_EQ(log.writes, (Writes{{0x3C8, 17}, {0x3C9, 15}, {0x3C9, 15}, {0x3C9, 48}}));
        EXPECT_EQ(m().vga.dac[17][2], 48);
        // Three more data writes go to the next entry, as the DAC does.
        PortOut(0x3C9, 1);
        PortOut(0x3C9, 2);
        PortOut(0x3C9, 3);
        EXPECT_EQ(m().vga.dac[18][0], 1);
        EXPECT_EQ(m().vga.dac[18][2], 3);
    });
}

TEST_F(DisplayTest, RetraceWaitIsLevelSensitiveAndPacedAtSeventyHertz) {
    Run([&] {
        WaitRetrace();
        std::uint64_t first = m().clock.nowNs;
        // A frame begins with its retrace in this model, so the gap is the cost of the one port
        // read that saw the pulse.
        EXPECT_EQ(first - FrameStartNs(FrameAt(first)), PortReadNs);  // woke at a retrace start
        // A second wait in the same retrace returns at once.
        WaitRetrace();
        EXPECT_EQ(FrameAt(m().clock.nowNs), FrameAt(first));
        // After register work the pulse is over: the next wait takes a frame.
        SetDacColor(1, 2, 3, 4);
        WaitRetrace();
        EXPECT_EQ(FrameAt(m().clock.nowNs), FrameAt(first) + 1);
        // The register write in each round moves the clock out of the retrace; without it the
        // waits would return at once in the same frame. With the one frame before the loop, 70
        // rounds make 71.
        for (int i = 0; i < 70; ++i) {
            SetDacColor(1, 2, 3, 4);
            WaitRetrace();
        }
        EXPECT_EQ(FrameAt(m().clock.nowNs), FrameAt(first) + 71);
        // 71 frames at 70 Hz take about 1,014.3 ms. The 1 ms allowed is far less than a frame of
        // 14.3 ms, so one frame too many or too few fails.
        EXPECT_NEAR(static_cast<double>(m().clock.nowNs - first), 71e9 / 70, 1e6);
    });
}

TEST_F(DisplayTest, RequireVgaRejectsAnythingButAColourVga) {
    // The result is 0 with and without a display, so the console text is what tells the two runs
    // apart.
    EXPECT_EQ(RunPiece(host, [] { RequireVga(); }, {}, {.displayPresent = false}), 0);
    EXPECT_EQ(host.console(), "FATAL:VGA not found!\r\n");
    EXPECT_EQ(host.machine().vga.modeSets, 0u);  // the display mode is not touched
    EXPECT_EQ(RunPiece(host,
                       [] {
                           RequireVga();
                           ConsoleWriteText(TextOf("ok"));
                       }),
              0);
    EXPECT_EQ(host.console(), "ok");
}

TEST_F(DisplayTest, EnterPlanarModeWritesTheFourRegistersAndClearsAllPlanes) {
    PortLog log;
    Run([&] {
        SetMode13h();
        FillScreen(9);
        log.Attach(m());
        InitPlanarState();
        EnterPlanarMode();
        log.Detach(m());
        // Each register takes an index write and then a data write, so the order within a pair
        // matters. Map mask 0Fh comes last and opens all four planes, so that one window write
        // reaches the same offset in each.
        EXPECT_EQ(log.writes, (Writes{{0x3C4, 0x04},
                                      {0x3C5, 0x06},
                                      {0x3D4, 0x17},
                                      {0x3D5, 0xE3},
                                      {0x3D4, 0x14},
                                      {0x3D5, 0x00},
                                      {0x3C4, 0x02},
                                      {0x3C5, 0x0F}}));
        for (int p = 0; p < 4; ++p)
            for (int o = 0; o < 65536; ++o) ASSERT_EQ(m().vga.planes[p][o], 0) << p << ":" << o;
    });
}

// Whatever way a byte reached the planes, the next mode set clears them all,
// and clearing clear planes leaves them clear.
TEST_F(DisplayTest, AModeSetClearsWhatEveryKindOfWindowWriteLeft) {
    struct Case {
        const char* name;
        std::uint8_t memoryMode;  // Sequencer 04h
        std::uint8_t mapMask;     // Sequencer 02h
        std::uint8_t value;
    };
    const Case cases[] = {{"chain-4", 0x0E, 0x0F, 5},
                          {"one plane", 0x06, 0x04, 5},
                          {"all planes", 0x06, 0x0F, 5},
                          {"two planes", 0x06, 0x05, 5},
                          {"zero on all planes", 0x06, 0x0F, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&] {
            SetMode13h();
            PortOutWord(0x3C4, static_cast<std::uint16_t>(c.memoryMode << 8 | 0x04));
            PortOutWord(0x3C4, static_cast<std::uint16_t>(c.mapMask << 8 | 0x02));
            // In chain-4 mode offset 0x1235 is plane 1 at 0x1234. In the other cases the byte
            // lands at 0x1235 in the planes of the mask, so 0x05 marks planes 0 and 2.
            VideoWrite(0x1235, c.value);
            SetMode13h();
            for (int p = 0; p < 4; ++p)
                for (int o = 0; o < 65536; ++o) ASSERT_EQ(m().vga.planes[p][o], 0) << p << ":" << o;
        });
    }
}

TEST_F(DisplayTest, PagesAndStartAddress) {
    PortLog log;
    Run([&] {
        SetMode13h();
        InitPlanarState();
        EnterPlanarMode();
        SetDrawPage(3);
        // A page is 80 x 200 = 16,000 bytes in each plane and pages count from 1: (3 - 1) * 16,000
        // = 32,000.
        EXPECT_EQ(Planar.DrawOffset, 32000);
        log.Attach(m());
        SetVisiblePage(4);
        log.Detach(m());
        EXPECT_EQ(Planar.VisibleOffset, 48000);
        EXPECT_EQ(log.writes, (Writes{{0x3D4, 0x0C}, {0x3D5, 0xBB}, {0x3D4, 0x0D}, {0x3D5, 0x80}}));
        SetDrawPage(0);  // the 8-bit subtraction: page 0 is page 256
        // 255 * 16,000 = 4,080,000, cut to 16 bits, is 16,768, which is not the start of a page.
        EXPECT_EQ(Planar.DrawOffset, static_cast<std::uint16_t>(255 * 16000));
    });
}

TEST_F(DisplayTest, PlanarPixelsLandInTheirPlaneAndOffset) {
    Run([&] {
        SetMode13h();
        InitPlanarState();
        EnterPlanarMode();
        SetDrawPage(1);
        PutPlanarPixel(5, 1, 33);
        EXPECT_EQ(m().vga.planes[1][81], 33);
        EXPECT_EQ(m().vga.planes[0][81] | m().vga.planes[2][81] | m().vga.planes[3][81], 0);
        EXPECT_EQ(m().vga.sequencer[2], 0x02);  // the mask stays on the last plane
        SetDrawPage(2);
        PutPlanarPixel(5, 1, 34);
        EXPECT_EQ(m().vga.planes[1][16081], 34);
        // Line 200 of page 1 is line 0 of page 2.
        SetDrawPage(1);
        PutPlanarPixel(8, 200, 35);
        EXPECT_EQ(m().vga.planes[0][16002], 35);
    });
}

TEST_F(DisplayTest, ScanOutFollowsTheStartAddress) {
    static std::uint8_t shown[200][320];
    Run([&] {
        SetMode13h();
        InitPlanarState();
        EnterPlanarMode();
        // Mark each of the 800 virtual lines with its own colour pattern.
        for (int page = 1; page <= 4; ++page) {
            SetDrawPage(static_cast<std::uint8_t>(page));
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; x += 53)
                    PutPlanarPixel(static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(((page - 1) * 200 + y + x) & 0xFF));
        }
        for (std::uint16_t top : {0, 1, 317, 600}) {
            SetStartAddress(static_cast<std::uint16_t>(80 * top));
            ScanOut(m(), shown);
            for (int line = 0; line < 200; ++line)
                for (int x = 0; x < 320; x += 53)
                    ASSERT_EQ(shown[line][x], static_cast<std::uint8_t>((top + line + x) & 0xFF))
                        << "top " << top << " line " << line << " x " << x;
        }
    });
}

TEST_F(DisplayTest, LinearScanOutShowsModeThirteenBytes) {
    static std::uint8_t shown[200][320];
    Run([&] {
        SetMode13h();
        // x runs past 255, so x ^ y is cut to a byte here and in the check alike. The step of 3 in
        // x reaches all four planes.
        for (std::uint16_t y = 0; y < 200; y += 7)
            for (std::uint16_t x = 0; x < 320; x += 3) PutPixel(x, y, static_cast<std::uint8_t>(x ^ y));
        ScanOut(m(), shown);
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 320; x += 3) ASSERT_EQ(shown[y][x], static_cast<std::uint8_t>(x ^ y));
    });
}

}  // namespace
