/*
 * Checks the bounds before indexing, shifting one-based columns to array subscripts.
 */
#include "program/art/backdrop.h"

std::uint8_t BackdropCell(std::uint8_t column, std::uint8_t row) {
    if (column < 1 || column > 37 || row > 193) return 0;
    return BackdropPicture[row][column - 1];
}
