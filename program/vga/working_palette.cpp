/*
 * Dims each component separately before programming the DAC: (40, 10, 0) at level 15 becomes (25,
 * 0, 0).
 */
#include "program/vga/working_palette.h"

#include "program/vga/linear_mode.h"

DacColor WorkingPalette[256];

void SetFadedDacColor(std::uint8_t index, const DacColor& target, std::uint8_t level) {
    SetDacColor(index, FadedComponent(target.red, level), FadedComponent(target.green, level),
                FadedComponent(target.blue, level));
}
