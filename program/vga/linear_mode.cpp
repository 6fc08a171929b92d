/*
 * Switches video modes through the BIOS, and reads and writes pixels as single bytes at a 16-bit
 * offset into video memory. Colours and retrace timing go through the VGA's ports instead. The
 * pixel functions do not clip or check the mode, so callers set mode 13h first.
 */
#include "program/vga/linear_mode.h"

#include "platform/pc.h"

namespace {

constexpr std::uint16_t DacWriteIndexPort = 0x3C8;
constexpr std::uint16_t DacDataPort = 0x3C9;
constexpr std::uint16_t InputStatus1Port = 0x3DA;
constexpr std::uint8_t VerticalRetraceBit = 0x08;
constexpr std::uint8_t VgaColorDisplay = 0x08;

// y * 320 as y * 64 + y * 256, all in 16 bits: off-screen points wrap inside
// the window instead of leaving it.
std::uint16_t PixelOffset(std::uint16_t x, std::uint16_t y) {
    // (10, 2) gives 10 + 128 + 512 = 650; row 300 at x 0 gives 96000, which wraps to 30464, a
    // visible pixel.
    return static_cast<std::uint16_t>(x + static_cast<std::uint16_t>(y << 6) +
                                      static_cast<std::uint16_t>(y << 8));
}

}  // namespace

void RequireVga() {
    if (BiosReadDisplayCombination().activeDisplay == VgaColorDisplay) return;
    Text message = TextOf("FATAL:VGA not found!");
    ConsoleWriteText(message);
    ConsoleWriteLineBreak();
    DosEndProcess(0);
}

void SetMode13h() { BiosSetVideoMode(0x13); }

void SetTextMode() { BiosSetVideoMode(0x03); }

void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t color) { VideoWrite(PixelOffset(x, y), color); }

std::uint8_t GetPixel(std::uint16_t x, std::uint16_t y) { return VideoRead(PixelOffset(x, y)); }

void PutPixelIfEquals(std::uint16_t x, std::uint16_t y, std::uint8_t color, std::uint8_t expected) {
    std::uint16_t offset = PixelOffset(x, y);
    if (VideoRead(offset) == expected) VideoWrite(offset, color);
}

// Both bounds are inclusive; with low above high nothing is written.
void PutPixelInRange(std::uint16_t x, std::uint16_t y, std::uint8_t color, std::uint8_t low,
                     std::uint8_t high) {
    std::uint16_t offset = PixelOffset(x, y);
    std::uint8_t current = VideoRead(offset);
    if (low <= current && current <= high) VideoWrite(offset, color);
}

void FillScreen(std::uint8_t color) {
    // 64000 is 320 * 200; the window's last 1536 bytes stay untouched.
    for (std::uint16_t offset = 0; offset < 64000; ++offset) VideoWrite(offset, color);
}

void SetDacColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The index goes first, then exactly three data writes: the DAC takes them in the order red,
    // green, blue.
    PortOut(DacWriteIndexPort, index);
    PortOut(DacDataPort, red);
    PortOut(DacDataPort, green);
    PortOut(DacDataPort, blue);
}

// Tests the level of the retrace bit, not its edge: called during a retrace
// it returns at once.
void WaitRetrace() {
    // Spins without a timeout until the bit is set.
    while ((PortIn(InputStatus1Port) & VerticalRetraceBit) == 0) {
    }
}
