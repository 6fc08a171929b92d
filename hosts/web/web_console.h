// The DOS console on the web page: the console stream kept as rows of
// character cells with their attributes, as a terminal shows it (80 columns,
// backspace stops at the line's start, code page 437 as Unicode, a run of
// bytes that already is UTF-8 passes as one character), and at the end the
// text screen the program left, below the stream. The page shows it as HTML
// whose spans carry the attributes' colours as classes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Machine;

class WebConsole {
public:
    void Clear();
    void Write(const std::uint8_t* bytes, int count, std::uint8_t attribute);
    // The rows of the text screen down to the cursor, and the cursor's column.
    void AppendTextScreen(const Machine& machine);

    // The rows as HTML: characters escaped, runs of one attribute in a span of
    // classes "fN bN" (text colour 0-15, background 0-7) and "k" for blink.
    std::string Html() const;
    // Set by every change; the host clears it when it has shown the console.
    bool changed = false;

private:
    struct Cell {
        char32_t character;  // 0: nothing written here
        std::uint8_t attribute;
    };
    using Row = std::array<Cell, 80>;

    struct Cells;

    void SetCell(int column, char32_t character, std::uint8_t attribute);
    void NextRow();

    std::vector<Row> rows_;
    int row_ = 0;
    int column_ = 0;
};
