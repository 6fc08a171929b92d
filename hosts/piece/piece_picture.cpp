#include "hosts/piece/piece_picture.h"

#include <cstring>

#include "hosts/piece/text_font.h"
#include "hosts/png/png_file.h"
#include "platform/machine.h"
#include "program/art/text_colors.h"

namespace {

// For each glyph row, the nibbles of its eight pixels in byte order (the
// left pixel of a byte in its high nibble): 0xF for ink, 0 for paper.
struct InkMasks {
    std::uint32_t of[256];
    InkMasks() {
        for (int bits = 0; bits < 256; ++bits) {
            std::uint8_t bytes[4] = {};
            for (int x = 0; x < 8; ++x)
                if (bits & (0x80 >> x))
                    bytes[x / 2] = static_cast<std::uint8_t>(bytes[x / 2] | (x % 2 ? 0x0F : 0xF0));
            std::memcpy(&of[bits], bytes, 4);
        }
    }
};

const InkMasks& Masks() {
    static const InkMasks masks;
    return masks;
}

int CellWidth(const PieceLayout& layout) { return layout.ninePixelFont ? 9 : TextFontWidth; }

// The 16 rows of one cell, 8 pixels wide, at out (stride bytes a row).
void DrawCell8(const PieceCell& cell, std::uint8_t* out, std::size_t stride) {
    const std::uint32_t ink = 0x11111111u * CellForeground(cell);
    const std::uint32_t paper = 0x11111111u * CellBackground(cell);
    const std::uint8_t* rows = TextFontRows[cell.code];
    const InkMasks& masks = Masks();
    for (int r = 0; r < TextFontHeight; ++r) {
        std::uint32_t mask = masks.of[rows[r]];
        std::uint32_t pixels = (ink & mask) | (paper & ~mask);
        std::memcpy(out + stride * static_cast<std::size_t>(r), &pixels, 4);
    }
}

// One pixel row of a grid row with the 9-pixel font, packed two a byte.
void DrawRow9(const PieceGrid& grid, int row, int r, int columns, std::uint8_t* out) {
    std::uint8_t pixels[PieceColumns * 9 + 1] = {};
    for (int c = 0; c < columns; ++c) {
        const PieceCell& cell = grid.At(row, c);
        std::uint8_t bits = TextFontRows[cell.code][r];
        std::uint8_t* p = &pixels[9 * c];
        for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) ? CellForeground(cell) : CellBackground(cell);
        p[8] = RepeatsEighthColumn(cell.code) ? p[7] : CellBackground(cell);
    }
    for (int x = 0; x < 9 * columns; x += 2)
        out[x / 2] = static_cast<std::uint8_t>(pixels[x] << 4 | pixels[x + 1]);
}

}  // namespace

void PiecePalette(std::uint8_t palette[16][3]) {
    for (int i = 0; i < 16; ++i) {
        palette[i][0] = DacTo8Bit(TextColorTable[i].red);
        palette[i][1] = DacTo8Bit(TextColorTable[i].green);
        palette[i][2] = DacTo8Bit(TextColorTable[i].blue);
    }
}

std::vector<std::uint8_t> PieceScanlines(const PieceGrid& grid, const PieceLayout& layout, int& width,
                                         int& height) {
    const int rows = grid.rows > 0 ? grid.rows : 1;
    width = layout.columns * CellWidth(layout);
    height = rows * TextFontHeight;
    const std::size_t stride = Png4BitStride(width);
    std::vector<std::uint8_t> scanlines(stride * static_cast<std::size_t>(height));
    for (int row = 0; row < grid.rows; ++row) {
        std::uint8_t* top = &scanlines[stride * static_cast<std::size_t>(row) * TextFontHeight];
        if (layout.ninePixelFont) {
            for (int r = 0; r < TextFontHeight; ++r)
                DrawRow9(grid, row, r, layout.columns, top + stride * r + 1);
            continue;
        }
        for (int c = 0; c < layout.columns; ++c) DrawCell8(grid.At(row, c), top + 1 + 4 * c, stride);
    }
    return scanlines;  // filter bytes and rows past the grid's are 0: no filter, black
}

PiecePicture EncodePiecePicture(const PieceGrid& grid, const PieceLayout& layout) {
    PiecePicture picture;
    std::vector<std::uint8_t> scanlines = PieceScanlines(grid, layout, picture.width, picture.height);
    std::uint8_t palette[16][3];
    PiecePalette(palette);
    if (!EncodePng4BitScanlines(picture.width, picture.height, scanlines.data(), palette, picture.png))
        picture.png.clear();
    return picture;
}

bool IsTextPiece(const PieceGrid& grid) {
    if (grid.anyBackground) return false;
    int colors = 0;
    for (int c = 0; c < 16; ++c) colors += (grid.textColors >> c) & 1;
    return colors <= 2;
}

PiecePicture EncodeTextThumbnail(const PieceGrid& grid, const PieceLayout& layout) {
    PiecePicture thumbnail;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> scanlines = PieceScanlines(grid, layout, width, height);
    const std::size_t stride = Png4BitStride(width);
    std::uint8_t palette[16][3];
    PiecePalette(palette);
    constexpr int N = TextThumbnailDivisor;
    thumbnail.width = width / N;
    thumbnail.height = height / N;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(thumbnail.width) * thumbnail.height * 3);
    for (int y = 0; y < thumbnail.height; ++y)
        for (int x = 0; x < thumbnail.width; ++x) {
            int sum[3] = {};
            for (int dy = 0; dy < N; ++dy)
                for (int dx = 0; dx < N; ++dx) {
                    int px = x * N + dx;
                    std::uint8_t byte = scanlines[stride * static_cast<std::size_t>(y * N + dy) + 1 + px / 2];
                    std::uint8_t index = px % 2 ? byte & 0x0F : byte >> 4;
                    for (int k = 0; k < 3; ++k) sum[k] += palette[index][k];
                }
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<std::size_t>(y) * thumbnail.width + x) * 3 + k] =
                    static_cast<std::uint8_t>((sum[k] + N * N / 2) / (N * N));
        }
    if (!EncodePngRgb(thumbnail.width, thumbnail.height, rgb.data(), thumbnail.png)) thumbnail.png.clear();
    return thumbnail;
}
