// The target colours of the sixteen text colours, from their rule rather
// than from the program's table: colour i in the PC text order has bit 0
// blue, bit 1 green, bit 2 red, bit 3 bright. Normal colours use level 41,
// bright ones 63 on a floor of 20; brown (6) has its green at 20 and dark
// grey (8) is 20 on every component.
#pragma once

#include <algorithm>

#include "program/vga/dac_color.h"

inline DacColor ExpectedTextColor(int i) {
    const bool bright = i >= 8;
    auto level = [&](int bit) { return (i & bit) ? (bright ? 63 : 41) : (bright ? 20 : 0); };
    int red = level(4), green = level(2), blue = level(1);
    if (i == 6) green = 20;
    if (i == 8) red = green = blue = 20;
    if (i == 0) red = green = blue = 0;
    return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(blue)};
}

// A DAC component lowered by a fade level, as the fades are documented: the
// target minus the level, but never below 0.
inline int FadedBy(int target, int level) { return std::max(0, target - level); }
