#include "hosts/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/ansi_colors.h"
#include "platform/cp437.h"
#include "platform/dos_errors.h"
#include "platform/machine.h"
#include "platform/teletype.h"

namespace {

// How long a console write may wait for a full pipe before it counts as failed.
constexpr int WriteStallMs = 10000;

}  // namespace

bool TerminalWantsColor(int fd) {
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && noColor[0] != '\0') return false;
    return isatty(fd) != 0;
}

void TerminalConsole::SetAttribute(std::string& out, std::uint8_t attribute) {
    if (!color_ || attribute == currentAttribute_) return;
    int text = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    out += "\x1b[0;";
    out += std::to_string(text >= 8 ? 90 + AnsiColorOfPcColor(static_cast<std::uint8_t>(text - 8))
                                    : 30 + AnsiColorOfPcColor(static_cast<std::uint8_t>(text)));
    out += ';';
    out += std::to_string(40 + AnsiColorOfPcColor(static_cast<std::uint8_t>(background)));
    if (attribute & 0x80) out += ";5";
    out += 'm';
    currentAttribute_ = attribute;
    colorsSet_ = true;
}

std::uint16_t TerminalConsole::Flush(const std::string& out) {
    // A console that once stalled for the whole wait is taken as gone, so
    // the error report and the end that follow do not wait again.
    if (stalled_ && !out.empty()) return 29;
    std::size_t done = 0;
    while (done < out.size()) {
        // Wait for room before writing: on a blocking descriptor (a pipe that
        // nobody reads) the write itself would wait for ever. A write of at
        // most PIPE_BUF bytes into the room poll reports does not block.
        pollfd p{fd_, POLLOUT, 0};
        int ready = poll(&p, 1, WriteStallMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            stalled_ = true;
            return 29;
        }
        std::size_t chunk = std::min<std::size_t>(out.size() - done, PIPE_BUF);
        ssize_t n = write(fd_, out.data() + done, chunk);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return DosErrorFromHost(n < 0 ? errno : EIO, DosErrorContext::Write);
    }
    return 0;
}

// The terminal's own moves and characters for the teletype's: a character
// the host gave is written as UTF-8 (a control code as its glyph), and the
// 80-column wrap is a line break whatever the terminal's width.
struct TerminalConsole::Cells {
    TerminalConsole& console;
    std::string& out;
    std::uint8_t attribute;

    int Write(const std::uint8_t* bytes, int available, int) {
        console.SetAttribute(out, attribute);
        char32_t character = 0;
        int length = DecodeHostCharacter(bytes, available, character);
        AppendUtf8(out, character);
        return length;
    }
    void Backspace() { out += '\b'; }
    void LineFeed() { out += '\n'; }
    void CarriageReturn() { out += '\r'; }
    void Wrap() {
        if (console.color_) {
            out += "\x1b[0m";
            console.currentAttribute_ = -1;
        }
        out += "\r\n";
    }
};

std::uint16_t TerminalConsole::Write(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    std::string out;
    Cells cells{*this, out, attribute};
    TeletypeWrite(cells, column_, TextColumns, bytes, count);
    return Flush(out);
}

std::uint16_t TerminalConsole::WriteTextScreen(const Machine& machine) {
    const ConsoleState& c = machine.console;
    std::string out;
    if (column_ != 0) out += "\r\n";
    for (int row = 0; row <= c.cursorRow && row < TextRows; ++row) {
        int end = row < c.cursorRow ? TextColumns : c.cursorColumn;
        // Trailing blanks in the default colours are not worth writing.
        int last = end;
        while (last > 0 && c.textScreen[2 * (row * 80 + last - 1)] == ' ' &&
               c.textScreen[2 * (row * 80 + last - 1) + 1] == 0x07)
            --last;
        if (row == c.cursorRow) last = end;
        for (int column = 0; column < last; ++column) {
            SetAttribute(out, c.textScreen[2 * (row * 80 + column) + 1]);
            AppendCp437Character(out, c.textScreen[2 * (row * 80 + column)]);
        }
        if (row < c.cursorRow) {
            if (color_ && colorsSet_) {
                out += "\x1b[0m";
                currentAttribute_ = -1;
            }
            out += "\r\n";
        }
    }
    column_ = c.cursorColumn;
    return Flush(out);
}

void TerminalConsole::ResetColors() {
    if (color_ && colorsSet_) {
        Flush("\x1b[0m");
        colorsSet_ = false;
        currentAttribute_ = -1;
    }
}

std::uint8_t TerminalConsole::Finish(const Machine& machine, std::uint8_t exitCode) {
    std::uint16_t error = 0;
    if (machine.console.textModeSetByProgram) error = WriteTextScreen(machine);
    ResetColors();
    if (error == 0 || exitCode != 0) return exitCode;
    char report[64];
    int n =
        std::snprintf(report, sizeof report, "Runtime error %03u at EndNormally/screen.\n", error % 1000u);
    if (n > 0 && write(STDERR_FILENO, report, static_cast<std::size_t>(n)) < 0) {
        // Nothing is left to report to.
    }
    return static_cast<std::uint8_t>(error & 0xFF);
}

std::string TerminalConsole::TextScreenAsUtf8(const Machine& machine) {
    const ConsoleState& c = machine.console;
    std::string out;
    for (int row = 0; row < c.cursorRow && row < TextRows; ++row) {
        int last = TextColumns;
        while (last > 0 && c.textScreen[2 * (row * 80 + last - 1)] == ' ') --last;
        for (int column = 0; column < last; ++column)
            AppendCp437Character(out, c.textScreen[2 * (row * 80 + column)]);
        out += '\n';
    }
    return out;
}
