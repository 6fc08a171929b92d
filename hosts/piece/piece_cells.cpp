/*
 * Replays a walk's draw events in order onto a grid that outlives the walk. AddWalk keeps two
 * running values, the page turns and the blink, and PutCell uses both as they stand when a cell
 * arrives to choose its row and background. Since a later cell overwrites an earlier one, walks
 * must be added in the order they were drawn.
 */
#include "hosts/piece/piece_cells.h"

#include <algorithm>

namespace {

bool DrawsNothing(std::uint8_t code) { return code == 10 || code == 13 || code == 26; }

bool IsBlank(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

bool ParameterIs(const DrawnParameter& parameter, char c) {
    return parameter.length == 1 && parameter.chars[0] == static_cast<std::uint8_t>(c);
}

void CoverRows(PieceGrid& grid, int rows) {
    if (rows <= grid.rows) return;
    grid.rows = rows;
    std::size_t size = static_cast<std::size_t>(rows) * PieceColumns;
    // Doubling saves copying the grid for each new row: with 2000 cells held, a 26th row needs
    // 2080 and gets 4000.
    if (grid.cells.size() < size) grid.cells.resize(std::max(size, 2 * grid.cells.size()));
}

void PutCell(PieceGrid& grid, const WalkPlacement& placement, const WalkEnd& walk, const DrawnCell& cell) {
    if (cell.offset > placement.lastOffset || DrawsNothing(cell.code) || cell.column >= PieceColumns) return;
    // With firstRow 10, two page turns of 200 rows and cell row 5, the cell lands on row 415.
    long row = placement.firstRow + static_cast<long>(walk.pageTurns) * placement.rowsPerPage + cell.row;
    if (row >= MaxPieceRows) {
        grid.rowsCut = true;
        return;
    }
    CoverRows(grid, static_cast<int>(row) + 1);
    std::uint8_t background = cell.background;
    if (placement.iceColours && walk.blink) background = static_cast<std::uint8_t>(background | 8);
    grid.cells[static_cast<std::size_t>(row) * PieceColumns + cell.column] = {
        cell.code, static_cast<std::uint8_t>(cell.foreground | background << 4)};
    grid.widestColumn = std::max(grid.widestColumn, cell.column + 1);
    // Tested after the iCE step, so with iCE colours a blinking cell on black (0 | 8) counts as
    // having a background.
    if (background != 0) grid.anyBackground = true;
    if (!IsBlank(cell.code))
        grid.textColors = static_cast<std::uint16_t>(grid.textColors | 1u << cell.foreground);
}

}  // namespace

bool BlinkAfter(bool blink, const DrawRecordReader& command) {
    // Presence counts, not position: 5;0 leaves the blink on just as 0;5 does.
    bool reset = false;
    bool set = false;
    for (std::uint8_t i = 0; i < command.parameterCount; ++i) {
        DrawnParameter parameter = command.Parameter(i);
        reset = reset || ParameterIs(parameter, '0');
        set = set || ParameterIs(parameter, '5');
    }
    if (reset) blink = false;
    if (set) blink = true;
    return blink;
}

WalkEnd AddWalk(PieceGrid& grid, const DrawRecord& record, const WalkPlacement& placement) {
    WalkEnd walk;
    DrawRecordReader reader(record);
    DrawEventKind kind;
    while (reader.Next(kind)) {
        switch (kind) {
            case DrawEventKind::PageTurned:
                ++walk.pageTurns;
                break;
            case DrawEventKind::ColorCommand:
                walk.blink = BlinkAfter(walk.blink, reader);
                break;
            case DrawEventKind::Cell:
                PutCell(grid, placement, walk, reader.cell);
                break;
        }
    }
    return walk;
}
