// Where the walk of a file being viewed ended, as the program tells the PC
// when the view is shown (ViewShown in pc.h).
#pragma once

#include <cstdint>

struct ViewExtent {
    // The page the walk drew on last (1-4), the cursor's row on that page
    // and its column (a column above 0: the row holds cells).
    std::uint8_t page;
    std::uint16_t row;
    std::uint16_t column;
    bool small;  // the small view: a cell is one pixel, else 4 x 4
    // The columns of the 320-pixel virtual screen the view draws in.
    std::uint16_t left;
    std::uint16_t columns;
    // The pen the walk ended with: text colour 0-15, background 0-7.
    std::uint8_t foreground;
    std::uint8_t background;
};
