// Decoder of the crunched text-screen format: a run-length coding of 80 x 25
// text screens of character and attribute cells.
#pragma once

#include <cstdint>

// Unpacks `length` bytes of crunched data from `source` onto the text screen
// whose first cell is at `destination` (80 x 25 cells of character then
// attribute, 4000 bytes). The attribute starts black on black.
//
//   0-15    foreground := byte            16-23  background := byte - 16
//   24      next row (line start + 160)   25 n   n + 1 blanks
//   26 n ch n + 1 copies of ch            27     toggle blink
//   28-31   ignored                       32-255 place that character
//
// Rows are not clipped: more than 80 cells run on into the next row. Cells
// that would lie at or past the screen's end are dropped, and an opcode 25
// or 26 whose operands lie beyond `length` ends the decoding; no byte beyond
// `length` is read.
void UncrunchScreen(const std::uint8_t* source, std::uint8_t* destination, std::uint16_t length);
