#include "program/viewer/ansi_interpreter.h"

#include "platform/ansi_colors.h"
#include "platform/pc.h"
#include "program/vga/planar_mode.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_mode.h"

CellPosition CellCursor;
PenColors PenState;
AnsiWalkState AnsiWalk;

namespace {

constexpr int NoByte = -1;
constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t Escape = 27;
constexpr std::uint8_t OpenBracket = '[';

// The byte at offset, or NoByte at and beyond EndOffset: such a byte equals
// no byte value, so it never starts a line break or a sequence.
int ByteAt(std::uint32_t offset) {
    if (offset >= FileBuffer.EndOffset) return NoByte;
    return ReadBufferByte(static_cast<std::uint16_t>(offset));
}

// Unsigned cursor arithmetic that stops at 0 instead of wrapping: rows count
// within a page, so a wrap would throw the rest of the picture onto the next.
std::uint16_t MoveFlooredAtZero(std::uint16_t value, std::int32_t delta) {
    std::int32_t moved = static_cast<std::int32_t>(value) + delta;
    if (moved < 0) return 0;
    return static_cast<std::uint16_t>(moved);
}

bool HasParameters() { return AnsiWalk.ParamCount > 0; }

std::int16_t FirstParameterOr(std::int16_t fallback) {
    return HasParameters() ? ParamNumber(AnsiWalk.ParamList[1]) : fallback;
}

// False when the file ended inside the sequence, which then has no effect.
bool CollectSequence() {
    AnsiWalk.EscapeText.length = 0;
    AnsiWalk.FinalLetter.length = 0;
    for (;;) {
        ++AnsiWalk.WalkOffset;
        if (AnsiWalk.WalkOffset >= FileBuffer.EndOffset) return false;
        char byte = static_cast<char>(ReadBufferByte(AnsiWalk.WalkOffset));
        AnsiWalk.FinalLetter.length = 0;
        AppendChar(AnsiWalk.FinalLetter, byte);
        AppendChar(AnsiWalk.EscapeText, byte);
        if (IsFinalLetter(byte)) break;
    }
    // Drops the '[' and the last byte stored, leaving the parameter text,
    // moved in place.
    Text& text = AnsiWalk.EscapeText;
    int count = text.length - 2;
    if (count <= 0) count = 0;
    for (int i = 0; i < count; ++i) text.chars[i] = text.chars[i + 1];
    text.length = static_cast<std::uint8_t>(count);
    return true;
}

// Only the characters in use are copied: nothing reads a text past its length.
void StoreParameter(std::uint16_t index, const Text& accumulator) {
    if (index > ParamListSize) return;
    Text& entry = AnsiWalk.ParamList[index];
    entry.length = accumulator.length;
    for (int i = 0; i < accumulator.length; ++i) entry.chars[i] = accumulator.chars[i];
}

// Splits the parameter text at ';'. Entries past the 20th are dropped.
void SplitParameters() {
    if (AnsiWalk.EscapeText.length == 0) {
        AnsiWalk.ParamCount = 0;
        return;
    }
    if (TextEquals(AnsiWalk.FinalLetter, "h")) return;
    std::uint16_t fields = 1;
    Text accumulator;
    for (int i = 0; i < AnsiWalk.EscapeText.length; ++i) {
        char ch = AnsiWalk.EscapeText.chars[i];
        if (ch == ';') {
            StoreParameter(fields, accumulator);
            ++fields;
            accumulator.length = 0;
        } else {
            AppendChar(accumulator, ch);
        }
    }
    StoreParameter(fields, accumulator);
    AnsiWalk.ParamCount = fields > ParamListSize ? ParamListSize : fields;
}

void CursorUp() { CellCursor.Row = MoveFlooredAtZero(CellCursor.Row, -FirstParameterOr(1)); }

void CursorDown() { CellCursor.Row = MoveFlooredAtZero(CellCursor.Row, FirstParameterOr(1)); }

// With a count, C wraps by 79 (not 80 as RenderCell does); without, the
// column may reach 80 and RenderCell wraps it.
void CursorForward() {
    if (!HasParameters()) {
        ++CellCursor.Column;
        return;
    }
    CellCursor.Column = MoveFlooredAtZero(CellCursor.Column, ParamNumber(AnsiWalk.ParamList[1]));
    while (CellCursor.Column > 79) {
        CellCursor.Column -= 79;
        ++CellCursor.Row;
    }
}

// D with 255 always ends on column 0.
void CursorBack() {
    if (!HasParameters()) {
        CellCursor.Column = MoveFlooredAtZero(CellCursor.Column, -1);
        return;
    }
    std::int16_t count = ParamNumber(AnsiWalk.ParamList[1]);
    if (count == 255) CellCursor.Column = 255;
    CellCursor.Column = MoveFlooredAtZero(CellCursor.Column, -static_cast<std::int32_t>(count));
    while (CellCursor.Column > 79) {
        CellCursor.Column -= 79;
        CellCursor.Row = MoveFlooredAtZero(CellCursor.Row, -1);
    }
}

// Entries that are missing or below 1 count as 1.
std::int16_t PositionParameter(std::uint16_t index) {
    if (index > AnsiWalk.ParamCount) return 1;
    std::int16_t value = ParamNumber(AnsiWalk.ParamList[index]);
    return value < 1 ? 1 : value;
}

void CursorPosition() {
    CellCursor.Row = static_cast<std::uint16_t>(PositionParameter(1) - 1);
    CellCursor.Column = static_cast<std::uint16_t>(PositionParameter(2) - 1);
}

// The order of these tests, not of the parameters, decides: the reset comes
// first, and of two colours of one kind the higher-numbered wins. Each
// parameter is looked at once: exactly "0", "1", or "3" or "4" and a digit
// 0-7 count, any other text none.
void SelectGraphicRendition() {
    bool reset = false;
    bool bright = false;
    int foreground = -1;  // the highest ANSI colour named, -1 for none
    int background = -1;
    for (std::uint16_t i = 1; i <= AnsiWalk.ParamCount && i <= ParamListSize; ++i) {
        const Text& param = AnsiWalk.ParamList[i];
        if (param.length == 1) {
            reset = reset || param.chars[0] == '0';
            bright = bright || param.chars[0] == '1';
        } else if (param.length == 2 && param.chars[1] >= '0' && param.chars[1] <= '7') {
            int color = param.chars[1] - '0';
            if (param.chars[0] == '3' && color > foreground) foreground = color;
            if (param.chars[0] == '4' && color > background) background = color;
        }
    }
    if (reset) {
        PenState.Bright = 0;
        PenState.Foreground = 7;
        PenState.Background = 0;
    }
    if (bright) PenState.Bright = 8;
    if (foreground >= 0) PenState.Foreground = PcColorOfAnsiColor[foreground];
    if (background >= 0) PenState.Background = PcColorOfAnsiColor[background];
}

void ExecuteSequence() {
    switch (AnsiWalk.FinalLetter.chars[0]) {
        case 'J':
            CellCursor.Column = 0;
            CellCursor.Row = 0;
            break;
        case 's':
            AnsiWalk.SavedCursor = CellCursor;
            break;
        case 'u':
            CellCursor = AnsiWalk.SavedCursor;
            break;
        case 'A':
            CursorUp();
            break;
        case 'B':
            CursorDown();
            break;
        case 'C':
            CursorForward();
            break;
        case 'D':
            CursorBack();
            break;
        case 'H':
            CursorPosition();
            break;
        case 'm':
            ColorCommandRun(&AnsiWalk.ParamList[1], AnsiWalk.ParamCount);
            SelectGraphicRendition();
            break;
        default:
            break;  // h: nothing
    }
}

void StartWalk() {
    CellCursor.Row = 0;
    CellCursor.Column = 0;
    PenState.Foreground = 7;
    PenState.Bright = 0;
    PenState.Background = 0;
    ClearShadeColorTable();
    AnsiWalk.EscapeText.length = 0;
    AnsiWalk.FinalLetter.length = 0;
    AnsiWalk.PageNumber = 1;
    AnsiWalk.SavedCursor = {0, 0};
    AnsiWalk.WalkOffset = 0;
}

// Once the row has passed the page: the next page (after 4, page 1), row 0.
void ApplyPageRule(std::uint16_t lastRow) {
    if (CellCursor.Row <= lastRow) return;
    ++AnsiWalk.PageNumber;
    CellCursor.Row = 0;
    if (AnsiWalk.PageNumber == 5) AnsiWalk.PageNumber = 1;
    SetDrawPage(AnsiWalk.PageNumber);
    DrawPageTurned(AnsiWalk.PageNumber);
}

}  // namespace

void InterpretAnsiBuffer(const Text& viewMode) {
    StartWalk();
    const std::uint16_t lastRow = IsSmallView(viewMode) ? 199 : 49;
    do {
        ++AnsiWalk.WalkOffset;
        while (ByteAt(AnsiWalk.WalkOffset) == CarriageReturn &&
               ByteAt(static_cast<std::uint32_t>(AnsiWalk.WalkOffset) + 1) == LineFeed) {
            CellCursor.Column = 0;
            ++CellCursor.Row;
            AnsiWalk.WalkOffset += 2;
        }
        ApplyPageRule(lastRow);
        if (ByteAt(AnsiWalk.WalkOffset) == Escape &&
            ByteAt(static_cast<std::uint32_t>(AnsiWalk.WalkOffset) + 1) == OpenBracket) {
            if (!CollectSequence()) return;
            SplitParameters();
            ExecuteSequence();
        } else if (AnsiWalk.WalkOffset < FileBuffer.EndOffset) {
            RenderCell(ReadBufferByte(AnsiWalk.WalkOffset));
        }
    } while (AnsiWalk.WalkOffset != FileBuffer.EndOffset);
}

std::int16_t ParamNumber(const Text& text) {
    int i = 0;
    while (i < text.length && text.chars[i] == ' ') ++i;
    bool negative = false;
    if (i < text.length && (text.chars[i] == '+' || text.chars[i] == '-')) {
        negative = text.chars[i] == '-';
        ++i;
    }
    bool hexadecimal = i < text.length && text.chars[i] == '$';
    if (hexadecimal) ++i;
    if (i == text.length) return 0;  // no digits
    std::uint64_t value = 0;
    for (; i < text.length; ++i) {
        char ch = text.chars[i];
        int digit;
        if (ch >= '0' && ch <= '9') {
            digit = ch - '0';
        } else if (hexadecimal && ch >= 'a' && ch <= 'f') {
            digit = ch - 'a' + 10;
        } else if (hexadecimal && ch >= 'A' && ch <= 'F') {
            digit = ch - 'A' + 10;
        } else {
            return 0;  // trailing characters
        }
        value = value * (hexadecimal ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (hexadecimal && value > 0xFFFFFFFFull) return 0;
        if (!hexadecimal && value > (negative ? 2147483648ull : 2147483647ull)) return 0;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFF));
}
