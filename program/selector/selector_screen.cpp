/*
 * Paints the selector's still picture and supplies the colours it fades to. DrawSelectorScreen
 * first blacks out the DAC, so everything is drawn unseen, and ends by storing target colours in
 * WorkingPalette for StepFadeIn to bring up. Two kinds of text are drawn through pens held in
 * globals: large captions that leave the background showing, and small text that overwrites it.
 * The highlight keeps no copy of what it covers; it is put on and taken off by reading pixel
 * colours back from the screen.
 */
#include "program/selector/selector_screen.h"

#include "program/art/backdrop.h"
#include "program/art/caption_font.h"
#include "program/art/glyph_atlas.h"
#include "program/selector/cell_name.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_loop.h"
#include "program/vga/linear_mode.h"
#include "program/vga/working_palette.h"

// Callers set a pen before drawing, and the drawing moves it on.
CaptionPenState CaptionPen;
SmallTextPenState SmallTextPen;

namespace {

constexpr std::uint8_t BackdropValueOffset = 15;  // picture value 16-26 -> index 1-11
constexpr std::uint8_t CaptionGlyphAdvance = 16;
constexpr std::uint8_t CaptionSpaceAdvance = 10;
constexpr std::uint8_t CaptionLineAdvance = 8;
constexpr std::uint8_t SmallGlyphAdvance = 4;

struct Caption {
    std::int16_t x;
    std::int16_t y;
    const char* text;
};

constexpr Caption Captions[] = {
    {80, 4, "- TESSARIN -"},     {56, 166, "CURSOR TO SELECT"},  {72, 174, "SPACE - NORMAL"},
    {72, 182, "ENTER - SHRINK"}, {51, 190, "PRESS ESC TO EXIT"},
};

void BlackOutDac() {
    for (int i = 0; i < 256; ++i) SetDacColor(static_cast<std::uint8_t>(i), 0, 0, 0);
}

// The picture fills x 6-42 and y 3-196. Value 16 becomes index 1, the lightest, and 26 becomes
// index 11.
void DrawBackdrop() {
    for (std::uint8_t row = 0; row < 194; ++row)
        for (std::uint8_t column = 1; column <= 37; ++column) {
            std::uint8_t value = BackdropCell(column, row);
            if (value != 0)
                PutPixel(column + 5, row + 3, static_cast<std::uint8_t>(value - BackdropValueOffset));
        }
}

void DrawCaptions() {
    for (const Caption& caption : Captions) {
        CaptionPen = {caption.x, caption.y};
        DrawCaption(TextOf(caption.text));
    }
}

void DrawNameGrid() {
    // Cuts the shared count itself, not just this loop, so that MoveSelection and CellName also
    // stop at the last name on the grid.
    if (NameCount > GridCells) NameCount = GridCells;
    for (std::uint16_t k = 1; k <= NameCount; ++k) {
        // Names run down a column before starting the next: with 25 rows, name 27 goes to column
        // 1, row 1.
        std::uint16_t column = (k - 1) / GridRows;
        std::uint16_t row = (k - 1) % GridRows;
        SmallTextPen = {static_cast<std::int16_t>(CellPenX(column)), static_cast<std::int16_t>(CellPenY(row)),
                        NameColor};
        DrawSmallText(GridCellName(NameText(NameTable[k])));
    }
}

// Stores targets only and leaves the DAC black. Entries outside the selector's ranges keep their
// earlier contents.
void WriteColorTargets() {
    for (int i = 0; i < 256; ++i) {
        std::uint8_t index = static_cast<std::uint8_t>(i);
        if (!IsSelectorColor(index)) continue;
        WorkingPalette[index] = SelectorColorTarget(index);
    }
}

// The cell's name as a grid cell shows it; a cell past the listing holds none.
Text CellName(std::uint16_t column, std::uint16_t row) {
    std::uint16_t entry = CellEntry(column, row);
    // The second test keeps the subscript inside the table whatever the count says.
    if (entry > NameCount || entry > NameTableRoom) return Text{};
    return GridCellName(NameText(NameTable[entry]));
}

}  // namespace

bool IsSelectorColor(std::uint8_t index) {
    return (index >= BackdropFirstColor && index <= BackdropLastColor) ||
           (index >= StarFirstColor && index <= NameColor);
}

DacColor SelectorColorTarget(std::uint8_t index) {
    if (index >= BackdropFirstColor && index <= BackdropLastColor) {
        // Falls from 60 at index 1 to 10 at index 11.
        std::uint8_t grey = static_cast<std::uint8_t>(65 - 5 * index);
        return {grey, grey, grey};
    }
    if (index >= StarFirstColor && index <= StarLastColor) {
        // Two neighbouring indices share a grey level. StepStar subtracts half the depth from
        // StarLastColor, so nearer stars come out brighter.
        std::uint8_t grey = static_cast<std::uint8_t>((index - StarFirstColor) / 2);
        return {grey, grey, grey};
    }
    switch (index) {
        case CaptionColor:
            return {55, 60, 4};
        case CaptionAccentColor:
            return {35, 40, 4};
        case HighlightBoxColor:
            return {15, 35, 1};
        case NameColor:
            return {23, 23, 23};
        default:
            return {0, 0, 0};
    }
}

// The highlight follows the grid because it redraws a name already there, and because DrawNameGrid
// may first have lowered NameCount.
void DrawSelectorScreen() {
    BlackOutDac();
    DrawBackdrop();
    DrawCaptions();
    DrawNameGrid();
    HighlightCell(Selection.column, Selection.row);
    WriteColorTargets();
}

std::uint8_t CaptionSlot(char ch) {
    std::uint8_t code = static_cast<std::uint8_t>(ch);
    if (code >= 'A' && code <= 'Z') return static_cast<std::uint8_t>(code - 'A');
    if (code == '-') return 26;
    if (code >= '1' && code <= '9') return static_cast<std::uint8_t>(28 + (code - '1'));
    switch (code) {
        case '0':
            return 37;
        case '!':
            return 38;
        case '.':
            return 39;
        case '_':
            return 40;
        default:
            // The subtraction wraps in eight bits: a double quote, code 34, gives 225, which is
            // past the font and so blank. Lower case is not folded: 'a' gives 32, the slot of
            // figure 5.
            return static_cast<std::uint8_t>(code - 65);
    }
}

// Every space moves the pen 10 pixels and draws nothing, also at the end of a
// text or after another space. A slot past the font's 41 draws nothing but
// still takes its 16 pixels.
void DrawCaption(const Text& text) {
    for (int i = 0; i < text.length; ++i) {
        if (text.chars[i] == ' ') {
            CaptionPen.x = static_cast<std::int16_t>(CaptionPen.x + CaptionSpaceAdvance);
            continue;
        }
        std::uint8_t slot = CaptionSlot(text.chars[i]);
        for (std::uint8_t row = 1; row <= 6; ++row)
            for (std::uint8_t column = 0; column <= 13; ++column) {
                // Font values 2 and 3 become palette entries 250 and 251; zeros are skipped, so
                // the background shows through.
                std::uint8_t value = CaptionFontCell(slot, row, column);
                if (value != 0)
                    PutPixel(static_cast<std::uint16_t>(CaptionPen.x + column),
                             static_cast<std::uint16_t>(CaptionPen.y + row),
                             static_cast<std::uint8_t>(value + 248));
            }
        CaptionPen.x = static_cast<std::int16_t>(CaptionPen.x + CaptionGlyphAdvance);
    }
    // Leaves the pen at the left edge, 8 lines down, so a caption meant for elsewhere needs the
    // pen set again.
    CaptionPen = {0, static_cast<std::int16_t>(CaptionPen.y + CaptionLineAdvance)};
}

// Paper pixels are written as 0, so each glyph wipes the 4 x 4 cell behind it. Glyph columns count
// from 1, which puts the first pixel one to the right of the pen.
void DrawSmallText(const Text& text) {
    for (int i = 0; i < text.length; ++i) {
        std::uint8_t code = static_cast<std::uint8_t>(text.chars[i]);
        // These three codes draw nothing, leaving the background as it was, but still take up
        // their 4 pixels.
        if (code != 10 && code != 13 && code != 26) {
            for (std::uint8_t row = 0; row < 4; ++row)
                for (std::uint8_t column = 1; column <= 4; ++column)
                    PutPixel(static_cast<std::uint16_t>(SmallTextPen.x + column),
                             static_cast<std::uint16_t>(SmallTextPen.y + row),
                             GlyphInk(code, row, column) ? SmallTextPen.ink : 0);
        }
        SmallTextPen.x = static_cast<std::int16_t>(SmallTextPen.x + SmallGlyphAdvance);
    }
}

// Redraws the name in CaptionColor, then fills each pixel of the box that is not in that colour.
// The name must come first, since the fill tells ink from paper by colour alone. An empty cell
// gets a plain box.
void HighlightCell(std::uint16_t column, std::uint16_t row) {
    std::uint16_t left = CellPenX(column) + 1;
    std::uint16_t top = CellPenY(row);
    SmallTextPen = {static_cast<std::int16_t>(CellPenX(column)), static_cast<std::int16_t>(top),
                    CaptionColor};
    DrawSmallText(CellName(column, row));
    for (std::uint16_t y = top; y < top + 4; ++y)
        for (std::uint16_t x = left; x < left + CellWidth; ++x)
            if (GetPixel(x, y) != CaptionColor) PutPixel(x, y, HighlightBoxColor);
}

// Needs no name: HighlightCell left the ink in CaptionColor, so those pixels return to NameColor
// and the rest of the box to 0. On a cell that is not highlighted this would erase the name, as
// its ink is in NameColor.
void UnhighlightCell(std::uint16_t column, std::uint16_t row) {
    std::uint16_t left = CellPenX(column) + 1;
    std::uint16_t top = CellPenY(row);
    for (std::uint16_t y = top; y < top + 4; ++y)
        for (std::uint16_t x = left; x < left + CellWidth; ++x)
            PutPixel(x, y, GetPixel(x, y) == CaptionColor ? NameColor : 0);
}
