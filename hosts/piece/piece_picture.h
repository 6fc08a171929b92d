// The whole-piece picture: the grid's cells drawn with the text font, 8 x 16
// pixels a cell (9 x 16 with the 9-pixel font), in the program's 16 text
// colours, as a 4-bit paletted PNG; and the thumbnail of a piece that is
// text, the same picture at a quarter of its size.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/piece/piece_cells.h"

struct PieceLayout {
    int columns = PieceColumns;  // the grid's columns shown, 1-80
    bool ninePixelFont = false;
};

struct PiecePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> png;  // empty when the encoder failed
};

// The picture's 16 colours, 8-bit RGB: the program's text colours (DAC
// entries 0-15 of its view), each 6-bit component c as (c * 255 + 31) / 63.
void PiecePalette(std::uint8_t palette[16][3]);

// The picture's pixels as 4-bit PNG scanlines (Png4BitStride(width) bytes
// each: a filter byte, then two pixels a byte, the left one in the high
// nibble), in a buffer of the calling thread's that the next call reuses.
const std::uint8_t* PieceScanlines(const PieceGrid& grid, const PieceLayout& layout, int& width, int& height);

PiecePicture EncodePiecePicture(const std::uint8_t* scanlines, int width, int height);

// A piece is text when the program's small view would show it as noise: no
// cell has a background other than black, and its glyphs use at most two
// text colours.
bool IsTextPiece(const PieceGrid& grid);

// The picture at a quarter of its width and height, each pixel the mean of
// a 4 x 4 block, as an 8-bit RGB PNG: 160 pixels wide for 80 columns, the
// width the gallery shows a thumbnail at; of a long text its top, at most
// twice as tall as it is wide (what a card shows of it).
inline constexpr int TextThumbnailDivisor = 4;
PiecePicture EncodeTextThumbnail(const std::uint8_t* scanlines, int width, int height);
