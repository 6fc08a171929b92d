// The unchained four-plane state: four pages of 200 lines, 80 bytes a line in
// each plane, one 800-line virtual screen that can be shown from any line.
#pragma once

#include <cstdint>

#include "platform/pc.h"

struct PlanarState {
    std::uint16_t PageHeight;
    std::uint16_t BytesPerLine;
    std::uint16_t DrawOffset;
    std::uint16_t VisibleOffset;
};

extern PlanarState Planar;

void InitPlanarState();
void EnterPlanarMode();
void SetDrawPage(std::uint8_t page);
void SetVisiblePage(std::uint8_t page);
void SetStartAddress(std::uint16_t address);

inline constexpr std::uint16_t SequencerPort = 0x3C4;
inline constexpr std::uint16_t SequencerDataPort = 0x3C5;
inline constexpr std::uint8_t MapMaskIndex = 0x02;

// Selects the pixel's plane in the Map Mask and writes the pixel. Defined
// here, as it is called for every pixel drawn: inline in a drawing loop the
// plane of each pixel of a cell is known when the loop is compiled.
inline void DrawPlanarPixel(std::uint16_t x, std::uint8_t y, std::uint8_t color) {
    PortOut(SequencerPort, MapMaskIndex);
    PortOut(SequencerDataPort, static_cast<std::uint8_t>(1u << (x & 3)));
    std::uint16_t offset = static_cast<std::uint16_t>(y * Planar.BytesPerLine + (x >> 2) + Planar.DrawOffset);
    VideoWrite(offset, color);
}

// The fuzz build keeps it a function of its own (planar_mode.cpp): its
// harness watches every pixel drawn.
#ifdef TESSARIN_PIXELS_OUT_OF_LINE
void PutPlanarPixel(std::uint16_t x, std::uint8_t y, std::uint8_t color);
#else
inline void PutPlanarPixel(std::uint16_t x, std::uint8_t y, std::uint8_t color) {
    DrawPlanarPixel(x, y, color);
}
#endif
