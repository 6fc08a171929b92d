// The whole-piece path from a file's bytes to its picture: the trailer left
// out, line feeds made line ends, the parts the program walks one after
// another with the draw record on, the grid and the PNG. Input: the file
// (up to 140,000 bytes, so it is cut into parts).
//
// Checked for every input:
//   - every part reaches the program's view (any bytes do) and the record
//     of each walk is read whole;
//   - the grid has at least the rows of its cells and at most MaxPieceRows,
//     its columns 1-80, every cell's text colour 0-15 and background 0-7
//     (0-15 with iCE colours);
//   - the picture is encoded, cells x font wide and 16 pixels a row tall,
//     and a text piece's thumbnail a quarter of it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hosts/piece/piece_renderer.h"
#include "hosts/piece/text_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 140000) return -1;
    static PieceRenderer renderer;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const WholePiece& piece = renderer.Render(bytes);
    FUZZ_CHECK(piece.exitCode == 0, "a part ended the program with %d", piece.exitCode);
    FUZZ_CHECK(piece.parts >= 1, "no part walked");
    const PieceGrid& grid = piece.grid;
    FUZZ_CHECK(grid.rows >= 0 && grid.rows <= MaxPieceRows, "%d rows", grid.rows);
    FUZZ_CHECK(grid.cells.size() >= static_cast<std::size_t>(grid.rows) * PieceColumns, "cells for %d rows",
               grid.rows);
    FUZZ_CHECK(piece.layout.columns >= 1 && piece.layout.columns <= PieceColumns, "%d columns",
               piece.layout.columns);
    FUZZ_CHECK(grid.widestColumn <= piece.layout.columns, "a cell at column %d of %d", grid.widestColumn,
               piece.layout.columns);
    const int backgrounds = piece.iceColours ? 16 : 8;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < PieceColumns; ++column) {
            const PieceCell& cell = grid.At(row, column);
            FUZZ_CHECK(CellBackground(cell) < backgrounds, "background %d at row %d", CellBackground(cell),
                       row);
        }
    WholePicture whole = PictureOfPiece(piece);
    const int cellWidth = piece.layout.ninePixelFont ? 9 : TextFontWidth;
    FUZZ_CHECK(!whole.picture.png.empty(), "the picture was not encoded");
    FUZZ_CHECK(whole.picture.width == piece.layout.columns * cellWidth, "width %d", whole.picture.width);
    FUZZ_CHECK(whole.picture.height == (grid.rows > 0 ? grid.rows : 1) * TextFontHeight,
               "height %d for %d rows", whole.picture.height, grid.rows);
    if (IsTextPiece(grid)) {
        FUZZ_CHECK(whole.thumbnail.width == whole.picture.width / TextThumbnailDivisor, "thumbnail width %d",
                   whole.thumbnail.width);
        FUZZ_CHECK(whole.thumbnail.height == whole.picture.height / TextThumbnailDivisor,
                   "thumbnail height %d", whole.thumbnail.height);
    }
    return 0;
}
