// The console: the colour text screen at B800h with its cursor, and the
// stream a DOS program's console output becomes on the host. Writes go to
// the text screen and, until the program itself has put the display back
// into text mode, to the host's console stream too.
#include <cstring>

#include "platform/error_report.h"
#include "platform/model.h"
#include "platform/pc.h"

namespace {

void ScrollTextUp(ConsoleState& c) {
    std::memmove(c.textScreen, c.textScreen + 160, 160 * (TextRows - 1));
    for (int i = 0; i < TextColumns; ++i) {
        c.textScreen[160 * (TextRows - 1) + 2 * i] = ' ';
        c.textScreen[160 * (TextRows - 1) + 2 * i + 1] = c.attribute;
    }
}

void NextTextRow(ConsoleState& c) {
    if (c.cursorRow + 1 < TextRows) {
        ++c.cursorRow;
    } else {
        ScrollTextUp(c);
    }
}

void PutConsoleByte(ConsoleState& c, std::uint8_t ch) {
    switch (ch) {
        case 7:
            return;
        case 8:
            if (c.cursorColumn > 0) --c.cursorColumn;
            return;
        case 10:
            NextTextRow(c);
            return;
        case 13:
            c.cursorColumn = 0;
            return;
        default:
            break;
    }
    int cell = 2 * (c.cursorRow * TextColumns + c.cursorColumn);
    c.textScreen[cell] = ch;
    c.textScreen[cell + 1] = c.attribute;
    if (++c.cursorColumn == TextColumns) {
        c.cursorColumn = 0;
        NextTextRow(c);
    }
}

std::uint16_t WriteConsoleBytes(const std::uint8_t* bytes, int count) {
    Machine& m = CurrentMachine();
    for (int i = 0; i < count; ++i) PutConsoleByte(m.console, bytes[i]);
    // Once the program has put the display back into text mode, the text
    // screen itself is what the user is left with; it is handed over at the
    // end. Before that the console is a live stream.
    if (m.console.textModeSetByProgram && m.vga.mode == 0x03) return 0;
    return m.host->ConsoleOutput(bytes, count, m.console.attribute);
}

}  // namespace

void ClearTextScreen(ConsoleState& c) {
    for (int i = 0; i < TextColumns * TextRows; ++i) {
        c.textScreen[2 * i] = ' ';
        c.textScreen[2 * i + 1] = 0x07;
    }
    c.cursorColumn = 0;
    c.cursorRow = 0;
}

void ConsoleSetTextColor(std::uint8_t color) {
    ConsoleState& c = CurrentMachine().console;
    c.attribute = static_cast<std::uint8_t>((c.attribute & 0x70) | (color & 0x0F));
}

void ConsoleSetTextBackground(std::uint8_t color) {
    ConsoleState& c = CurrentMachine().console;
    c.attribute = static_cast<std::uint8_t>((c.attribute & 0x0F) | ((color & 0x07) << 4));
}

void ConsoleLowVideo() { CurrentMachine().console.attribute &= 0xF7; }

std::uint16_t ConsoleWriteText(const Text& text) {
    return WriteConsoleBytes(reinterpret_cast<const std::uint8_t*>(text.chars), text.length);
}

std::uint16_t ConsoleWriteChar(std::uint8_t ch) { return WriteConsoleBytes(&ch, 1); }

std::uint16_t ConsoleWriteLineBreak() {
    static const std::uint8_t crlf[2] = {13, 10};
    return WriteConsoleBytes(crlf, 2);
}

void RunTimeError(std::uint16_t errorNumber, const char* location) {
    Machine& m = CurrentMachine();
    const ErrorReport report = RunTimeErrorReport(errorNumber, location);
    // The report goes to the stream even when the display is in text mode:
    // it must be seen, and the exit screen is not shown on this path.
    m.host->ConsoleOutput(reinterpret_cast<const std::uint8_t*>(report.bytes), report.length,
                          m.console.attribute);
    DosEndProcess(static_cast<std::uint8_t>(errorNumber & 0xFF));
}
