// The colours that fades aim at: 256 rows of red, green and blue (0-63),
// kept in memory because the DAC is written only and never read back.
// Shared in turn by the viewer (its shade colours) and the selector.
#pragma once

#include <cstdint>

struct PaletteRow {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

extern PaletteRow WorkingPalette[256];
