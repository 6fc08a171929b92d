/*
 * Checks the bounds first, then shifts one-based rows to array subscripts.
 */
#include "program/art/caption_font.h"

std::uint8_t CaptionFontCell(std::uint8_t slot, std::uint8_t row, std::uint8_t column) {
    if (slot > 40 || row < 1 || row > 6 || column > 13) return 0;
    return CaptionFont[slot][row - 1][column];
}
