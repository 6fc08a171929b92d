// The selector's backdrop: four large shaded letters stacked one above the
// other at the left of the screen.
#pragma once

#include <cstdint>

// BackdropPicture[row][column - 1]: rows 0-193, columns 1-37. 0 is
// transparent; 16 (light) to 26 (dark) are drawn in palette value - 15.
// Generated from art/backdrop.txt.
extern const std::uint8_t BackdropPicture[194][37];

// The value of cell (column 1-37, row 0-193); 0 outside the picture.
std::uint8_t BackdropCell(std::uint8_t column, std::uint8_t row);
