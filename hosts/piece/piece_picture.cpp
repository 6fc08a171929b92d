/*
 * Turns the grid into 4-bit scanlines and those into PNG bytes. PieceScanlines draws the pixels
 * once into a per-thread buffer, and both encoders read that buffer, so they must run before the
 * same thread calls PieceScanlines again, with the width and height it gave. Each line opens with
 * a filter byte, hence the + 1 in the pixel offsets. The full picture keeps palette indices
 * throughout; the thumbnail goes to RGB because its averages need not be palette colours.
 */
#include "hosts/piece/piece_picture.h"

#include <algorithm>
#include <cstring>

#include "hosts/piece/text_font.h"
#include "hosts/png/png_file.h"
#include "platform/machine.h"
#include "program/art/text_colors.h"

namespace {

// For each glyph row, the nibbles of its eight pixels in byte order (the
// left pixel of a byte in its high nibble): 0xF for ink, 0 for paper.
struct InkMasks {
    // Glyph row 0xA0, with ink at pixels 0 and 2, becomes the bytes F0 F0 00 00.
    std::uint32_t of[256];
    InkMasks() {
        for (int bits = 0; bits < 256; ++bits) {
            std::uint8_t bytes[4] = {};
            for (int x = 0; x < 8; ++x)
                if (bits & (0x80 >> x))
                    bytes[x / 2] = static_cast<std::uint8_t>(bytes[x / 2] | (x % 2 ? 0x0F : 0xF0));
            // Copied in memory order here and copied out the same way in DrawCell8, so the pixels
            // come out right on either byte order.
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
    // The multiplication repeats a 4-bit colour in all eight nibbles: 7 gives 0x77777777. The mask
    // then picks ink or paper for eight pixels at once.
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
    // The spare zero pixel pairs with the last one when the width is odd: 79 columns make 711
    // pixels, and the final step reads pixels[711]. More than PieceColumns columns would overrun
    // the array.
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

const std::uint8_t* PieceScanlines(const PieceGrid& grid, const PieceLayout& layout, int& width,
                                   int& height) {
    thread_local UncheckedBuffer buffer;
    // An empty grid still gives one text row, filled with zero bytes below, so the height is never
    // 0.
    const int rows = grid.rows > 0 ? grid.rows : 1;
    width = layout.columns * CellWidth(layout);
    height = rows * TextFontHeight;
    const std::size_t stride = Png4BitStride(width);
    std::uint8_t* scanlines = buffer.Reserve(stride * static_cast<std::size_t>(height));
    if (grid.rows == 0) std::memset(scanlines, 0, stride * static_cast<std::size_t>(height));
    for (int row = 0; row < grid.rows; ++row) {
        std::uint8_t* top = &scanlines[stride * static_cast<std::size_t>(row) * TextFontHeight];
        for (int r = 0; r < TextFontHeight; ++r) {
            top[stride * r] = PngFilterNone;
            top[stride * r + stride - 1] = 0;  // the last byte's second pixel, when the width is odd
        }
        if (layout.ninePixelFont) {
            for (int r = 0; r < TextFontHeight; ++r)
                DrawRow9(grid, row, r, layout.columns, top + stride * r + 1);
            continue;
        }
        for (int c = 0; c < layout.columns; ++c) DrawCell8(grid.At(row, c), top + 1 + 4 * c, stride);
    }
    return scanlines;
}

PiecePicture EncodePiecePicture(const std::uint8_t* scanlines, int width, int height) {
    PiecePicture picture;
    picture.width = width;
    picture.height = height;
    std::uint8_t palette[16][3];
    PiecePalette(palette);
    if (!EncodePng4BitScanlines(width, height, scanlines, palette, picture.png)) picture.png.clear();
    return picture;
}

bool IsTextPiece(const PieceGrid& grid) {
    if (grid.anyBackground) return false;
    int colors = 0;
    // Blank cells set no bit, so spaces in a third colour do not matter: 0x0082 counts two colours
    // and is text, 0x8082 counts three and is not.
    for (int c = 0; c < 16; ++c) colors += (grid.textColors >> c) & 1;
    return colors <= 2;
}

PiecePicture EncodeTextThumbnail(const std::uint8_t* scanlines, int width, int height) {
    static_assert(TextThumbnailDivisor == 4, "a block's row is two bytes of the 4-bit scanlines");
    PiecePicture thumbnail;
    const std::size_t stride = Png4BitStride(width);
    std::uint8_t palette[16][3];
    PiecePalette(palette);
    // The sums of each colour component of the two pixels of a byte.
    int pairSums[256][3];
    // A table entry covers two pixels, so a 4 x 4 block takes 8 lookups instead of 16.
    for (int byte = 0; byte < 256; ++byte)
        for (int k = 0; k < 3; ++k) pairSums[byte][k] = palette[byte >> 4][k] + palette[byte & 0x0F][k];
    constexpr int N = TextThumbnailDivisor;
    thumbnail.width = width / N;
    // A picture of 640 x 3200 gives 160 x 320, not 160 x 800. The division drops leftover pixels:
    // a width of 711 gives 177, and its last 3 pixel columns go unread.
    thumbnail.height = std::min(height / N, 2 * thumbnail.width);
    const std::size_t rowBytes = static_cast<std::size_t>(thumbnail.width) * 3;
    std::vector<std::uint8_t> rgb(rowBytes * static_cast<std::size_t>(thumbnail.height));
    std::vector<int> sums(rowBytes);
    for (int y = 0; y < thumbnail.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < N; ++dy) {
            const std::uint8_t* line = &scanlines[stride * static_cast<std::size_t>(y * N + dy) + 1];
            for (int x = 0; x < thumbnail.width; ++x) {
                const int* left = pairSums[line[2 * x]];
                const int* right = pairSums[line[2 * x + 1]];
                int* sum = &sums[static_cast<std::size_t>(x) * 3];
                for (int k = 0; k < 3; ++k) sum[k] += left[k] + right[k];
            }
        }
        // Adding 8 before dividing by 16 rounds to nearest: 104 gives 7, 100 gives 6. The largest
        // sum, 16 * 255, still gives 255.
        for (std::size_t i = 0; i < rowBytes; ++i)
            rgb[rowBytes * static_cast<std::size_t>(y) + i] =
                static_cast<std::uint8_t>((sums[i] + N * N / 2) / (N * N));
    }
    if (!EncodePngRgb(thumbnail.width, thumbnail.height, rgb.data(), thumbnail.png)) thumbnail.png.clear();
    return thumbnail;
}
