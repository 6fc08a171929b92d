#include "program/vga/planar_mode.h"

#include "platform/pc.h"

PlanarState Planar;

namespace {

constexpr std::uint16_t CrtcPort = 0x3D4;
constexpr std::uint16_t CrtcDataPort = 0x3D5;
constexpr std::uint8_t StartAddressHighIndex = 0x0C;
constexpr std::uint8_t StartAddressLowIndex = 0x0D;

// The page number is subtracted in 8 bits, so page 0 gives 255 pages.
std::uint16_t PageOffset(std::uint8_t page) {
    std::uint8_t index = static_cast<std::uint8_t>(page - 1);
    return static_cast<std::uint16_t>(index * Planar.BytesPerLine * Planar.PageHeight);
}

void WriteStartAddress(std::uint16_t address) {
    PortOut(CrtcPort, StartAddressHighIndex);
    PortOut(CrtcDataPort, static_cast<std::uint8_t>(address >> 8));
    PortOut(CrtcPort, StartAddressLowIndex);
    PortOut(CrtcDataPort, static_cast<std::uint8_t>(address & 0xFF));
}

}  // namespace

void InitPlanarState() {
    Planar.PageHeight = 200;
    Planar.BytesPerLine = 80;
    Planar.DrawOffset = 0;
    Planar.VisibleOffset = 0;
}

void EnterPlanarMode() {
    PortOutWord(SequencerPort, 0x0604);  // Memory Mode: chain-4 and odd/even off
    PortOutWord(CrtcPort, 0xE317);       // Mode Control: byte addressing
    PortOutWord(CrtcPort, 0x0014);       // Underline Location: doubleword off
    PortOutWord(SequencerPort, 0x0F02);  // Map Mask: all four planes
    // With all planes enabled, one pass over the window clears 256 KB.
    std::uint16_t offset = 0;
    for (int word = 0; word < 32768; ++word) {
        VideoWrite(offset, 0);
        VideoWrite(static_cast<std::uint16_t>(offset + 1), 0);
        offset = static_cast<std::uint16_t>(offset + 2);
    }
}

void SetDrawPage(std::uint8_t page) { Planar.DrawOffset = PageOffset(page); }

void SetVisiblePage(std::uint8_t page) {
    Planar.VisibleOffset = PageOffset(page);
    WriteStartAddress(Planar.VisibleOffset);
}

void SetStartAddress(std::uint16_t address) { WriteStartAddress(address); }

#ifdef TESSARIN_PIXELS_OUT_OF_LINE
void PutPlanarPixel(std::uint16_t x, std::uint8_t y, std::uint8_t color) { DrawPlanarPixel(x, y, color); }
#endif
