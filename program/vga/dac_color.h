// One colour as the DAC holds it: red, green and blue, each 0-63.
#pragma once

#include <cstdint>

struct DacColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};
