// PNG files of the display: 8-bit RGB, or 8-bit paletted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

bool WritePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb);
// Writes the whole PNG to an open file and flushes it; the caller closes it.
bool WritePngPaletted(std::FILE* file, int width, int height, const std::uint8_t* indices,
                      const std::uint8_t palette[256][3]);
