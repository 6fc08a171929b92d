// The colours that fades aim at: 256 rows of red, green and blue (0-63),
// kept in memory because the DAC is written only and never read back.
// Shared in turn by the viewer (its shade colours) and the selector.
#pragma once

#include <cstdint>

#include "program/vga/dac_color.h"

extern DacColor WorkingPalette[256];

// A component lowered by the fade level, never below 0.
inline std::uint8_t FadedComponent(std::uint8_t component, std::uint8_t level) {
    return component > level ? static_cast<std::uint8_t>(component - level) : 0;
}

// Programs DAC entry index with target lowered by the fade level.
void SetFadedDacColor(std::uint8_t index, const DacColor& target, std::uint8_t level);
