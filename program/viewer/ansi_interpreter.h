// The walk over a loaded ANSI file: CR LF pairs break lines, ESC '['
// sequences ending in one of u s m h H J A B C D move the cursor or set the
// pen, and every other byte becomes a cell drawn by RenderCell.
#pragma once

#include <cstdint>

#include "platform/text.h"

// A cell position: Column 0-79 along a line (more after H or u, which
// RenderCell wraps), Row within the current draw page.
struct CellPosition {
    std::uint16_t Column;
    std::uint16_t Row;
};

// The pen of the next cell: text colour index Foreground + Bright (0-15),
// background colour index Background (0-7).
struct PenColors {
    std::uint16_t Foreground;  // 0-7
    std::uint8_t Bright;       // 0 or 8
    std::uint16_t Background;  // 0-7
};

extern CellPosition CellCursor;
extern PenColors PenState;

inline constexpr int ParamListSize = 20;

struct AnsiWalkState {
    std::uint16_t WalkOffset;           // FileBuffer offset of the byte examined
    std::uint8_t PageNumber;            // 1-4: the page drawn on
    CellPosition SavedCursor;           // written by s, read by u
    Text EscapeText;                    // the sequence collected, then its parameter text
    Text FinalLetter;                   // the last byte collected
    Text ParamList[ParamListSize + 1];  // entries 1-20 of the last split
    std::uint16_t ParamCount;           // entries filled; 0 without parameter text
};

extern AnsiWalkState AnsiWalk;

// Whether a byte ends an ESC '[' sequence: one of u s m h H J A B C D.
inline bool IsFinalLetter(char letter) {
    switch (letter) {
        case 'u':
        case 's':
        case 'm':
        case 'h':
        case 'H':
        case 'J':
        case 'A':
        case 'B':
        case 'C':
        case 'D':
            return true;
        default:
            return false;
    }
}

// Walks FileBuffer from offset 1 to EndOffset - 1. Only the exact text
// "small" is the small view (200 text rows a page, else 50).
void InterpretAnsiBuffer(const Text& viewMode);

// The number a parameter text spells: leading spaces, an optional sign, then
// decimal digits or '$' and hexadecimal digits, nothing after. The low 16 bits
// of the value, as signed; 0 for anything else or a value out of range.
std::int16_t ParamNumber(const Text& text);
