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
//     and a text piece's thumbnail a quarter of it;
//   - where the program's small view of the file itself is the piece's walk
//     (PieceOfSmallView), its cells are the piece's, cell for cell.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hosts/piece/piece_renderer.h"
#include "hosts/piece/text_font.h"
#include "platform/drive.h"

namespace {

// The program's small view of the file itself with the draw record on, as
// the gallery's thumbnail run makes it; false when the view was not shown.
bool ThumbnailRun(const std::string& bytes, DrawRecord& record) {
    static HeadlessHost host;
    static std::vector<std::uint8_t> room(DrawRecordRoom);
    HeldFile file;
    file.name = "ART.ANS";
    file.bytes = bytes;
    record = {room.data(), room.size(), 0, 0};
    HeadlessOptions options;
    options.endAtView = true;
    options.drawRecord = &record;
    int code =
        host.Run({"ART.ANS", "small"}, options, std::unique_ptr<Drive>(NewMemoryDrive(std::move(file))));
    return code == 0 && host.outcome().result.endedAtView;
}

void CheckThumbnailRunAgrees(const std::string& bytes, const PieceGrid& grid) {
    DrawRecord record{};
    FUZZ_CHECK(ThumbnailRun(bytes, record), "the small view of the file was not shown");
    FUZZ_CHECK(record.dropped == 0, "%zu bytes of the walk's events dropped", record.dropped);
    WholePiece piece;
    if (!PieceOfSmallView(bytes, record, piece)) return;
    FUZZ_CHECK(piece.grid.rows == grid.rows, "%d rows from the small view, %d walked", piece.grid.rows,
               grid.rows);
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < PieceColumns; ++column) {
            const PieceCell& a = piece.grid.At(row, column);
            const PieceCell& b = grid.At(row, column);
            FUZZ_CHECK(a.code == b.code && a.colors == b.colors,
                       "row %d, column %d: %d/%02X from the small view, %d/%02X walked", row, column, a.code,
                       a.colors, b.code, b.colors);
        }
}

}  // namespace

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
    CheckThumbnailRunAgrees(bytes, grid);
    WholePicture whole = PictureOfPiece(piece);
    const int cellWidth = piece.layout.ninePixelFont ? 9 : TextFontWidth;
    FUZZ_CHECK(!whole.picture.png.empty(), "the picture was not encoded");
    FUZZ_CHECK(whole.picture.width == piece.layout.columns * cellWidth, "width %d", whole.picture.width);
    FUZZ_CHECK(whole.picture.height == (grid.rows > 0 ? grid.rows : 1) * TextFontHeight,
               "height %d for %d rows", whole.picture.height, grid.rows);
    if (IsTextPiece(grid)) {
        FUZZ_CHECK(whole.thumbnail.width == whole.picture.width / TextThumbnailDivisor, "thumbnail width %d",
                   whole.thumbnail.width);
        // The thumbnail is the picture's top, at most twice as tall as wide.
        FUZZ_CHECK(whole.thumbnail.height ==
                       std::min(whole.picture.height / TextThumbnailDivisor, 2 * whole.thumbnail.width),
                   "thumbnail height %d", whole.thumbnail.height);
    }
    return 0;
}
