// The unchained four-plane state: four pages of 200 lines, 80 bytes a line in
// each plane, one 800-line virtual screen that can be shown from any line.
#pragma once

#include <cstdint>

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
void PutPlanarPixel(std::uint16_t x, std::uint8_t y, std::uint8_t color);
