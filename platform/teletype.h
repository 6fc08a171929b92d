// The DOS teletype: how console output moves the cursor. BEL sounds nothing,
// backspace moves one column back but never past the first, LF moves to the
// next row, CR to the first column; any other byte is written at the cursor,
// which moves on and wraps to the next row after the last column. Every
// console (the model's text screen, the PC's own in the DOS build, the
// terminal, the web page) is this rule feeding its own cells.
#pragma once

#include <cstdint>

// Cells is what the teletype feeds:
//   int Write(const std::uint8_t* bytes, int available, int column)
//       writes the character at bytes into the current row's cell at column;
//       returns the bytes it took (at least 1)
//   void Backspace()       the cursor moved one column back
//   void LineFeed()        to the next row, in the same column
//   void CarriageReturn()  the cursor moved to the first column
//   void Wrap()            the row is full: to the first column of the next
template <typename Cells, typename Column>
void TeletypeWrite(Cells& cells, Column& column, int columns, const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count;) {
        switch (bytes[i]) {
            case 7:
                break;
            case 8:
                if (column > 0) {
                    --column;
                    cells.Backspace();
                }
                break;
            case 10:
                cells.LineFeed();
                break;
            case 13:
                column = 0;
                cells.CarriageReturn();
                break;
            default:
                i += cells.Write(bytes + i, count - i, column);
                if (++column == columns) {
                    column = 0;
                    cells.Wrap();
                }
                continue;
        }
        ++i;
    }
}
