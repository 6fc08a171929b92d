// The console: the colour text screen at B800h with its cursor, and the
// stream a DOS program's console output becomes on the host. Writes go to
// the text screen and, until the program itself has put the display back
// into text mode, to the host's console stream too.
#include <cstring>

#include "platform/console_calls.h"
#include "platform/error_report.h"
#include "platform/model.h"
#include "platform/pc.h"
#include "platform/teletype.h"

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

// The text screen's cells under the teletype.
struct TextScreenCells {
    ConsoleState& c;

    int Write(const std::uint8_t* bytes, int, int column) {
        int cell = 2 * (c.cursorRow * TextColumns + column);
        c.textScreen[cell] = bytes[0];
        c.textScreen[cell + 1] = c.attribute;
        return 1;
    }
    void Backspace() {}
    void LineFeed() { NextTextRow(c); }
    void CarriageReturn() {}
    void Wrap() { NextTextRow(c); }
};

}  // namespace

void ClearTextScreen(ConsoleState& c) {
    for (int i = 0; i < TextColumns * TextRows; ++i) {
        c.textScreen[2 * i] = ' ';
        c.textScreen[2 * i + 1] = 0x07;
    }
    c.cursorColumn = 0;
    c.cursorRow = 0;
}

std::uint16_t ConsoleWriteBytes(const std::uint8_t* bytes, int count) {
    Machine& m = CurrentMachine();
    TextScreenCells cells{m.console};
    TeletypeWrite(cells, m.console.cursorColumn, TextColumns, bytes, count);
    // Once the program has put the display back into text mode, the text
    // screen itself is what the user is left with; it is handed over at the
    // end. Before that the console is a live stream.
    if (m.console.textModeSetByProgram && m.vga.mode == 0x03) return 0;
    return m.host->ConsoleOutput(bytes, count, m.console.attribute);
}

std::uint8_t& ConsoleAttribute() { return CurrentMachine().console.attribute; }

void RunTimeError(std::uint16_t errorNumber, const char* location) {
    Machine& m = CurrentMachine();
    const ErrorReport report = RunTimeErrorReport(errorNumber, location);
    // The report goes to the stream even when the display is in text mode:
    // it must be seen, and the exit screen is not shown on this path.
    m.host->ConsoleOutput(reinterpret_cast<const std::uint8_t*>(report.bytes), report.length,
                          m.console.attribute);
    DosEndProcess(static_cast<std::uint8_t>(errorNumber & 0xFF));
}
