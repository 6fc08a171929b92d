#include "hosts/piece/piece_renderer.h"

#include "hosts/piece/piece_bytes.h"
#include "platform/drive.h"
#include "program/viewer/file_buffer.h"

namespace {

// The name the program opens each part under, on a drive of its own.
constexpr const char* PartName = "PIECE.ANS";
constexpr int SmallViewRows = 200;

// The columns shown: the SAUCE width when it is 1-80 and the walk drew
// nothing right of it, else the program's 80.
int ShownColumns(const SauceRecord& sauce, const PieceGrid& grid) {
    std::uint16_t columns = SauceColumns(sauce);
    if (columns >= 1 && columns <= PieceColumns && grid.widestColumn <= columns) return columns;
    return PieceColumns;
}

}  // namespace

PieceRenderer::PieceRenderer() : room_(DrawRecordRoom) {}

// Walks one part; false when the program ended before its view. placement
// and end move on to where the next part starts. The first part starts as
// the file does, with the pen every walk starts with.
bool PieceRenderer::WalkPart(const std::string& bytes, WalkPlacement& placement, PartEnd& end, bool first) {
    HeldFile file;
    file.name = PartName;
    file.bytes = first ? bytes : PartStart(end) + bytes;
    DrawRecord record{room_.data(), room_.size(), 0, 0};
    HeadlessOptions options;
    options.endAtView = true;
    options.drawRecord = &record;
    int code =
        host_.Run({PartName, "small"}, options, std::unique_ptr<Drive>(NewMemoryDrive(std::move(file))));
    if (code != 0 || !host_.outcome().result.endedAtView) {
        piece_.exitCode = code != 0 ? code : 1;
        return false;
    }
    WalkEnd walk = AddWalk(piece_.grid, record, placement);
    const ViewExtent& extent = host_.machine().view.extent;
    placement.firstRow += walk.pageTurns * placement.rowsPerPage + extent.row;
    end = {extent.foreground, extent.background, walk.blink, extent.column};
    return true;
}

namespace {

// The piece's content as the program is to walk it, and what was done to it.
std::string StartPiece(const std::string& bytes, const SauceRecord& sauce, WholePiece& piece) {
    piece = WholePiece{};
    std::string content = PieceContent(bytes, sauce);
    piece.trailerLeftOut = content.size() < bytes.size();
    piece.lineFeedsMadeLineEnds = HasLoneLineFeeds(content);
    if (piece.lineFeedsMadeLineEnds) content = WithLineEnds(content);
    piece.iceColours = SauceAsksIceColours(sauce);
    return content;
}

WalkPlacement FirstPlacement(const WholePiece& piece) {
    WalkPlacement placement;
    placement.rowsPerPage = SmallViewRows;
    placement.iceColours = piece.iceColours;
    return placement;
}

void FinishPiece(const SauceRecord& sauce, WholePiece& piece) {
    piece.layout.columns = ShownColumns(sauce, piece.grid);
    piece.layout.ninePixelFont = SauceAsksNinePixelFont(sauce);
    if (SauceColumns(sauce) > PieceColumns) piece.wideColumns = SauceColumns(sauce);
}

}  // namespace

const WholePiece& PieceRenderer::Render(const std::string& bytes) {
    SauceRecord sauce = ReadSauceTail(bytes);
    std::string content = StartPiece(bytes, sauce, piece_);
    WalkPlacement placement = FirstPlacement(piece_);
    PartEnd end;
    std::vector<std::size_t> ends = PartEnds(content);
    std::size_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        ++piece_.parts;
        if (!WalkPart(content.substr(start, ends[i] - start), placement, end, i == 0)) break;
        if (piece_.grid.rowsCut) break;  // what follows lies below the grid
        start = ends[i];
    }
    FinishPiece(sauce, piece_);
    return piece_;
}

bool PieceOfSmallView(const std::string& bytes, const DrawRecord& record, WholePiece& piece) {
    SauceRecord sauce = ReadSauceTail(bytes);
    std::string content = StartPiece(bytes, sauce, piece);
    if (piece.lineFeedsMadeLineEnds || content.size() > FirstPartRoom) return false;
    WalkPlacement placement = FirstPlacement(piece);
    placement.lastOffset = static_cast<std::uint16_t>(content.size());
    piece.parts = 1;
    AddWalk(piece.grid, record, placement);
    FinishPiece(sauce, piece);
    return true;
}

WholePicture PictureOfPiece(const WholePiece& piece) {
    WholePicture whole;
    int width = 0;
    int height = 0;
    const std::uint8_t* scanlines = PieceScanlines(piece.grid, piece.layout, width, height);
    whole.picture = EncodePiecePicture(scanlines, width, height);
    if (IsTextPiece(piece.grid)) whole.thumbnail = EncodeTextThumbnail(scanlines, width, height);
    return whole;
}
