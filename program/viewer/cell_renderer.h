// One character cell of an ANSI file as pixels on the draw page: one pixel in
// the "small" view, a 4 x 4 glyph otherwise. The shade characters 176-178
// become one solid colour that mixes foreground and background, collected in
// ShadeColorTable.
#pragma once

#include <cstdint>

#include "program/vga/working_palette.h"

// Entries 1 to Count live in WorkingPalette rows 1 to Count. Entry e has
// colour index 16 + e up to entry 237; later entries are drawn with the index
// of the nearest of entries 1-237 and get no DAC entry of their own.
struct ShadeColorTableState {
    std::uint16_t Count;  // 0-253
};

extern ShadeColorTableState ShadeColorTable;

// The small view draws cell column c at x = SmallViewLeft + c, so its 80
// columns take x 119-198 of the 320.
inline constexpr std::uint16_t SmallViewLeft = 119;
inline constexpr std::uint16_t SmallViewColumns = 80;
// The normal view's 80 cells of 4 pixels fill the whole width.
inline constexpr std::uint16_t NormalViewColumns = 320;

inline constexpr std::uint16_t ShadeColorTableSize = 253;
inline constexpr std::uint16_t ShadeEntriesWithOwnIndex = 237;

// The 0/21/42/63 levels of the 16 text colours, used for mixing only.
extern const DacColor TextColorLevels[16];

void ClearShadeColorTable();
// Draws code at CellCursor with PenState and advances the cursor by one cell.
void RenderCell(std::uint8_t code);
// The mixed colour of a shade cell (176, 177 or 178) in these colour indices.
DacColor MixShade(std::uint8_t shade, std::uint16_t foregroundIndex, std::uint16_t backgroundIndex);
// The colour index that entry e (1-253) is drawn with.
std::uint8_t ShadeColorIndex(std::uint16_t entry);
