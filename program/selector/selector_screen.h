// The file selector's screen in mode 13h: backdrop, captions, the 5 x 25 grid
// of names and the highlight, drawn on black with every DAC entry black, and
// the colour targets the selector loop fades in.
#pragma once

#include <cstdint>

#include "platform/text.h"
#include "program/vga/dac_color.h"

// ---- Colour plan ----------------------------------------------------------
inline constexpr std::uint8_t BackdropFirstColor = 1;  // 1-11: backdrop greys
inline constexpr std::uint8_t BackdropLastColor = 11;
inline constexpr std::uint8_t StarFirstColor = 140;  // 140-249: star greys
inline constexpr std::uint8_t StarLastColor = 249;
inline constexpr std::uint8_t CaptionColor = 250;  // also the highlighted name
inline constexpr std::uint8_t CaptionAccentColor = 251;
inline constexpr std::uint8_t HighlightBoxColor = 252;
inline constexpr std::uint8_t NameColor = 253;

// The fade target of a palette index the selector uses (1-11, 140-253);
// black for the others, which the selector does not write.
DacColor SelectorColorTarget(std::uint8_t index);
// True for the indices whose targets DrawSelectorScreen writes.
bool IsSelectorColor(std::uint8_t index);

// ---- Grid -----------------------------------------------------------------
inline constexpr std::uint16_t GridColumns = 5;
inline constexpr std::uint16_t GridRows = 25;
inline constexpr std::uint16_t GridCells = GridColumns * GridRows;  // 125
inline constexpr std::uint16_t CellWidth = 48;                      // 12 glyphs

// Where a cell's name is drawn with SmallTextPen; its glyphs and its box
// start one pixel to the right.
inline std::uint16_t CellPenX(std::uint16_t column) { return 56 + 50 * column; }
inline std::uint16_t CellPenY(std::uint16_t row) { return 29 + 5 * row; }
// The NameTable entry of a cell: names run down a column, then the next.
inline std::uint16_t CellEntry(std::uint16_t column, std::uint16_t row) {
    return GridRows * column + row + 1;
}

// ---- Pens -----------------------------------------------------------------
struct CaptionPenState {
    std::int16_t x;
    std::int16_t y;
};
extern CaptionPenState CaptionPen;

struct SmallTextPenState {
    std::int16_t x;
    std::int16_t y;
    std::uint8_t ink;
};
extern SmallTextPenState SmallTextPen;

// ---- Drawing --------------------------------------------------------------
// Black DAC, backdrop, captions, NameCount capped at 125, the grid, the
// highlight of the selection and the colour targets into WorkingPalette.
void DrawSelectorScreen();

// The caption font slot of a character.
std::uint8_t CaptionSlot(char ch);
// Draws text in the caption font at CaptionPen, glyphs 16 pixels apart and a
// space 10 pixels wide; then CaptionPen is (0, y + 8).
void DrawCaption(const Text& text);
// Draws text as 4 x 4 glyphs in SmallTextPen's ink on black, each cell
// written whole, 4 pixels per character; 10, 13 and 26 draw nothing.
void DrawSmallText(const Text& text);

// The cell's name in the caption colour on a solid box, and back.
void HighlightCell(std::uint16_t column, std::uint16_t row);
void UnhighlightCell(std::uint16_t column, std::uint16_t row);
