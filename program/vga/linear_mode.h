// Mode 13h: 320 x 200 pixels, one byte per pixel, through the video BIOS and
// the VGA's DAC and status registers.
#pragma once

#include <cstdint>

void RequireVga();
void SetMode13h();
void SetTextMode();
void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t color);
std::uint8_t GetPixel(std::uint16_t x, std::uint16_t y);
void PutPixelIfEquals(std::uint16_t x, std::uint16_t y, std::uint8_t color, std::uint8_t expected);
void PutPixelInRange(std::uint16_t x, std::uint16_t y, std::uint8_t color, std::uint8_t low,
                     std::uint8_t high);
void FillScreen(std::uint8_t color);
void SetDacColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void WaitRetrace();
