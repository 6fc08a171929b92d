// The cells of a whole piece, gathered from the program's own walks: the
// cells each walk told the PC it drew (platform/draw_record.h), placed on
// one grid of absolute rows, later cells over earlier ones, as a text
// screen of unlimited height would hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/draw_record.h"

// A cell of the grid: its code and colours (text colour | background << 4;
// the background 8-15 only with iCE colours). A cell never drawn is code 0
// in black.
struct PieceCell {
    std::uint8_t code = 0;
    std::uint8_t colors = 0;
};

inline std::uint8_t CellForeground(const PieceCell& cell) { return cell.colors & 0x0F; }
inline std::uint8_t CellBackground(const PieceCell& cell) { return cell.colors >> 4; }

inline constexpr int PieceColumns = 80;
// The tallest grid: a walk can skip a page with a few bytes, so a hostile
// file would otherwise ask for millions of rows. Cells below are dropped.
inline constexpr int MaxPieceRows = 16384;

struct PieceGrid {
    int rows = 0;                  // through the last row that holds a drawn cell
    std::vector<PieceCell> cells;  // PieceColumns a row, rows and more
    bool rowsCut = false;          // cells below MaxPieceRows were dropped
    int widestColumn = 0;          // one past the rightmost column drawn
    bool anyBackground = false;    // a cell with a background other than black
    std::uint16_t textColors = 0;  // bit c: a non-blank cell in text colour c

    const PieceCell& At(int row, int column) const {
        return cells[static_cast<std::size_t>(row) * PieceColumns + static_cast<std::size_t>(column)];
    }
};

// Where one walk's cells go on the grid, and which of them are the piece's.
struct WalkPlacement {
    int firstRow = 0;       // the grid row of the walk's row 0 on its first page
    int rowsPerPage = 200;  // the page height of the view walked (200 small, 50 normal)
    bool iceColours = false;
    // Cells from buffer offsets above this are not the piece's (a SAUCE
    // trailer the walk went on into).
    std::uint16_t lastOffset = 65535;
};

// What the record tells of the walk's end: the blink its colour commands
// left (off at the walk's start, as the pen is reset) and its page turns.
struct WalkEnd {
    bool blink = false;
    int pageTurns = 0;
};

// Places the record's cells on the grid. Codes 10, 13 and 26 draw nothing,
// as in the program's normal view.
WalkEnd AddWalk(PieceGrid& grid, const DrawRecord& record, const WalkPlacement& placement);

// The blink after a colour command, in the program's own order of tests:
// "0" first clears it, then "5" sets it.
bool BlinkAfter(bool blink, const DrawRecordReader& command);
