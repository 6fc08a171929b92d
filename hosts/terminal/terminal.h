// The DOS console on the host: the process's standard output. Colours become
// SGR sequences when it is a terminal; code page 437 becomes UTF-8, while a
// run of bytes that already is UTF-8 (a name as the user typed it) passes as
// it stands. No byte the program writes reaches the terminal as a control
// code but the teletype's own moves (CR, LF, a backspace that stays within
// the line): ESC, other C0 codes and DEL show as their glyphs, a C1 control
// in UTF-8 as the glyphs of its bytes. The cursor column is followed so that
// the 80-column wrap happens where the text screen wraps.
#pragma once

#include <cstdint>
#include <string>

struct Machine;

// Whether console output on fd is written in colour: when fd is a terminal,
// unless NO_COLOR is set and not empty.
bool TerminalWantsColor(int fd);

class TerminalConsole {
public:
    // color: write SGR colours; fd: where the bytes go.
    TerminalConsole(int fd, bool color) : fd_(fd), color_(color) {}

    // Returns 0 or a DOS error number.
    std::uint16_t Write(const std::uint8_t* bytes, int count, std::uint8_t attribute);
    // The text screen the program left in text mode, rows up to the cursor,
    // each in its colours, then the cursor where the program put it.
    std::uint16_t WriteTextScreen(const Machine& machine);
    // Resets the terminal's colours if any were set.
    void ResetColors();
    // The end of the process: the text screen if the program left one, the
    // colours reset. A screen that cannot be written turns a normal end into
    // the run-time error of that write (reported on standard error, since
    // standard output just failed). Returns the exit code to use.
    std::uint8_t Finish(const Machine& machine, std::uint8_t exitCode);

    // The text screen rows down to the cursor as plain UTF-8 lines.
    static std::string TextScreenAsUtf8(const Machine& machine);

private:
    struct Cells;

    std::uint16_t Flush(const std::string& out);
    void SetAttribute(std::string& out, std::uint8_t attribute);

    int fd_;
    bool color_;
    bool colorsSet_ = false;
    int column_ = 0;
    int currentAttribute_ = -1;
    bool stalled_ = false;  // a write found no room for the whole wait
};
