#include "program/viewer/cell_renderer.h"

#include "platform/pc.h"
#include "program/art/glyph_atlas.h"
#include "program/vga/planar_mode.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/view_mode.h"

ShadeColorTableState ShadeColorTable;

const DacColor TextColorLevels[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

namespace {

constexpr std::uint8_t LightShade = 176;
constexpr std::uint8_t DarkShade = 178;

// Share of each level (0, 21, 42, 63) in a mix: columns 176, 177, 178 as
// foreground, then 176, 177, 178 as background.
constexpr std::uint8_t ShadeWeights[4][6] = {
    {0, 0, 0, 0, 0, 0},
    {5, 11, 16, 16, 11, 5},
    {11, 22, 33, 33, 22, 11},
    {15, 32, 47, 47, 32, 15},
};

std::uint8_t Weighted(std::uint8_t level, int column) { return ShadeWeights[level / 21][column]; }

DacColor LevelsOf(std::uint16_t index, std::uint16_t rows) {
    if (index >= rows) return {0, 0, 0};
    return TextColorLevels[index];
}

std::uint8_t SumCapped(std::uint8_t a, std::uint8_t b) {
    int sum = a + b;
    return static_cast<std::uint8_t>(sum > 63 ? 63 : sum);
}

bool SameColor(const DacColor& a, const DacColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The entry holding color, added when none does. Past 253 entries new
// colours take entries 252 and 253 in turn.
std::uint16_t ShadeEntryOf(const DacColor& color) {
    for (std::uint16_t e = 1; e <= ShadeColorTable.Count; ++e)
        if (SameColor(WorkingPalette[e], color)) return e;
    ++ShadeColorTable.Count;
    if (ShadeColorTable.Count > ShadeColorTableSize) ShadeColorTable.Count = ShadeColorTableSize - 1;
    WorkingPalette[ShadeColorTable.Count] = color;
    return ShadeColorTable.Count;
}

int SquaredDistance(const DacColor& a, const DacColor& b) {
    int red = a.red - b.red;
    int green = a.green - b.green;
    int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

void PutSmallPixel(std::uint8_t color) {
    PutPlanarPixel(static_cast<std::uint16_t>(CellCursor.Column + SmallViewLeft),
                   static_cast<std::uint8_t>(CellCursor.Row), color);
}

// The top left pixel of the cursor's 4 x 4 block, read once for the cell's
// 16 pixels: drawing them does not move the cursor.
struct BlockCorner {
    int left;
    int top;
};

BlockCorner CursorBlock() { return {4 * CellCursor.Column, 4 * CellCursor.Row}; }

void PutBlockPixel(const BlockCorner& corner, int i, int j, std::uint8_t color) {
    PutPlanarPixel(static_cast<std::uint16_t>(corner.left + j - 1), static_cast<std::uint8_t>(corner.top + i),
                   color);
}

void DrawShadeCell(std::uint8_t shade, bool small) {
    DacColor mix = MixShade(shade, static_cast<std::uint16_t>(PenState.Foreground + PenState.Bright),
                            PenState.Background);
    std::uint8_t color = ShadeColorIndex(ShadeEntryOf(mix));
    if (small) {
        PutSmallPixel(color);
        return;
    }
    BlockCorner corner = CursorBlock();
    // Unrolled, each pixel's plane (its column mod 4) is a constant.
    for (int i = 0; i <= 3; ++i)
#pragma GCC unroll 4
        for (int j = 1; j <= 4; ++j) PutBlockPixel(corner, i, j, color);
}

// Codes that stand for no ink: line breaks, SUB and space.
bool IsBlankInSmallView(std::uint8_t code) { return code == 10 || code == 13 || code == 26 || code == 32; }

void DrawSmallCell(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
    PutSmallPixel(IsBlankInSmallView(code) ? background : foreground);
}

// Codes 10, 13 and 26 leave the cell as it is. Code 0 has no glyph and is
// drawn as paper.
void DrawGlyphCell(std::uint8_t code, std::uint8_t foreground, std::uint8_t background) {
    if (code == 10 || code == 13 || code == 26) return;
    std::uint16_t ink = GlyphInkBits(code);
    BlockCorner corner = CursorBlock();
    // Unrolled, each pixel's plane (its column mod 4) is a constant.
    for (int i = 0; i <= 3; ++i)
#pragma GCC unroll 4
        for (int j = 1; j <= 4; ++j)
            PutBlockPixel(corner, i, j, (ink >> (4 * i + j - 1)) & 1 ? foreground : background);
}

}  // namespace

void ClearShadeColorTable() { ShadeColorTable.Count = 0; }

DacColor MixShade(std::uint8_t shade, std::uint16_t foregroundIndex, std::uint16_t backgroundIndex) {
    DacColor foreground = LevelsOf(foregroundIndex, 16);
    DacColor background = LevelsOf(backgroundIndex, 8);
    int column = shade - LightShade;
    return {SumCapped(Weighted(foreground.red, column), Weighted(background.red, column + 3)),
            SumCapped(Weighted(foreground.green, column), Weighted(background.green, column + 3)),
            SumCapped(Weighted(foreground.blue, column), Weighted(background.blue, column + 3))};
}

// Indices from 254 on belong to the caption and 0-15 to the text colours, so
// entries from 238 on borrow the index of their nearest entry (least squared
// distance, the lower entry on a tie).
std::uint8_t ShadeColorIndex(std::uint16_t entry) {
    if (entry <= ShadeEntriesWithOwnIndex) return static_cast<std::uint8_t>(16 + entry);
    std::uint16_t nearest = 1;
    int best = SquaredDistance(WorkingPalette[entry], WorkingPalette[1]);
    for (std::uint16_t e = 2; e <= ShadeEntriesWithOwnIndex; ++e) {
        int distance = SquaredDistance(WorkingPalette[entry], WorkingPalette[e]);
        if (distance < best) {
            best = distance;
            nearest = e;
        }
    }
    return static_cast<std::uint8_t>(16 + nearest);
}

void RenderCell(std::uint8_t code) {
    while (CellCursor.Column > 79) {
        CellCursor.Column -= 80;
        ++CellCursor.Row;
    }
    bool small = IsSmallView(ViewMode);
    std::uint8_t foreground = static_cast<std::uint8_t>(PenState.Foreground + PenState.Bright);
    std::uint8_t background = static_cast<std::uint8_t>(PenState.Background);
    CellDrawn(AnsiWalk.WalkOffset, CellCursor.Row, static_cast<std::uint8_t>(CellCursor.Column), code,
              foreground, background);
    if (code >= LightShade && code <= DarkShade) {
        DrawShadeCell(code, small);
    } else if (small) {
        DrawSmallCell(code, foreground, background);
    } else {
        DrawGlyphCell(code, foreground, background);
    }
    ++CellCursor.Column;
    if (CellCursor.Column == 80) {
        CellCursor.Column = 0;
        ++CellCursor.Row;
    }
}
