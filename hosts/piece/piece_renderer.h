// A file's whole piece: the program itself walks the piece's bytes
// (piece_bytes.h) in its small view on the headless machine, part by part,
// telling the PC each cell it draws (platform/draw_record.h); the cells go
// on one grid of absolute rows (piece_cells.h), which becomes the picture
// (piece_picture.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/piece/piece_bytes.h"
#include "hosts/piece/piece_cells.h"
#include "hosts/piece/piece_picture.h"
#include "platform/sauce.h"

struct WholePiece {
    PieceGrid grid;
    PieceLayout layout;
    bool iceColours = false;  // the SAUCE asks for them: a blinking background is bright
    // Where the picture reads the file otherwise than the program's own view:
    int parts = 0;                       // walks of at most 65,534 bytes (more than 1: the file was cut)
    bool trailerLeftOut = false;         // the SAUCE record, its comments and the SUB before them
    bool lineFeedsMadeLineEnds = false;  // lone line feeds read as CR LF
    std::uint16_t wideColumns = 0;       // the SAUCE width when it is above 80: wrapped at 80
    // The program's exit code in the walk that did not reach its view (0:
    // every part was walked), and then no cells of that part or after it.
    int exitCode = 0;
};

// One renderer per thread or worker process; each piece starts from the
// machine's power-on state.
class PieceRenderer {
public:
    PieceRenderer();
    // The whole piece of a file's bytes (its SAUCE record read from them).
    const WholePiece& Render(const std::string& bytes);

private:
    bool WalkPart(const std::string& bytes, WalkPlacement& placement, PartEnd& end, bool first);

    HeadlessHost host_;
    std::vector<std::uint8_t> room_;
    WholePiece piece_;
};

// The whole piece from the program's own small view of the file (the
// gallery's thumbnail run, made with the draw record on, record the walk's
// events): when that walk is the piece's own, because the file less its
// SAUCE trailer has no lone line feed and fits the program's buffer, its
// cells are the piece's (those of the trailer dropped by their offsets) and
// no other run is needed. False otherwise: PieceRenderer::Render walks it.
bool PieceOfSmallView(const std::string& bytes, const DrawRecord& record, WholePiece& piece);

// The whole piece's picture and, for a piece that is text, its thumbnail.
struct WholePicture {
    PiecePicture picture;
    PiecePicture thumbnail;  // empty unless IsTextPiece
};
WholePicture PictureOfPiece(const WholePiece& piece);
