/*
 * Keeps console output as rows of character cells and renders them as HTML. Written bytes go
 * through TeletypeWrite, which calls back into Cells to store characters and move to new rows;
 * column_ carries the position from one write to the next. The machine's text screen is copied in
 * below through the same SetCell and NextRow. Both paths set changed, and Html only reads the
 * rows.
 */
#include "hosts/web/web_console.h"

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/teletype.h"

namespace {

// The stream keeps its last rows only: a program that writes without end
// must not fill the page's memory.
constexpr std::size_t MaxRows = 1000;

// Program output must show as text and not act as markup; quotes can stay, since the text stands
// between tags and never in an attribute.
void AppendEscaped(std::string& out, char32_t codePoint) {
    switch (codePoint) {
        case '&':
            out += "&amp;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        default:
            AppendUtf8(out, codePoint);
    }
}

void OpenSpan(std::string& out, std::uint8_t attribute) {
    out += "<span class=\"f";
    out += std::to_string(AttributeText(attribute));
    out += " b";
    out += std::to_string(AttributeBackground(attribute));
    if ((attribute & 0x80) != 0) out += " k";
    out += "\">";
}

}  // namespace

void WebConsole::Clear() {
    rows_.clear();
    row_ = 0;
    column_ = 0;
    changed = true;
}

void WebConsole::NextRow() {
    ++row_;
    // With 1000 rows stored, a step to row 1000 drops the oldest and brings row_ back to 999,
    // where SetCell then appends a fresh row.
    if (rows_.size() >= MaxRows && static_cast<std::size_t>(row_) >= MaxRows) {
        rows_.erase(rows_.begin());
        --row_;
    }
}

// Rows are made, zero-filled, only when a cell is written, so line feeds at the end add nothing to
// the HTML.
void WebConsole::SetCell(int column, char32_t character, std::uint8_t attribute) {
    while (rows_.size() <= static_cast<std::size_t>(row_)) rows_.push_back(Row{});
    rows_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column)] = Cell{character, attribute};
}

// The rows' cells under the teletype.
struct WebConsole::Cells {
    WebConsole& console;
    std::uint8_t attribute;

    int Write(const std::uint8_t* bytes, int available, int column) {
        char32_t character = 0;
        int length = DecodeHostCharacter(bytes, available, character);
        console.SetCell(column, character, attribute);
        return length;
    }
    // The cell keeps its character until another is written over it.
    void Backspace() {}
    void LineFeed() { console.NextRow(); }
    void CarriageReturn() {}
    void Wrap() { console.NextRow(); }
};

void WebConsole::Write(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    Cells cells{*this, attribute};
    TeletypeWrite(cells, column_, TextColumns, bytes, count);
    changed = true;
}

void WebConsole::AppendTextScreen(const Machine& machine) {
    const ConsoleState& c = machine.console;
    // Output that stopped in mid-line keeps its row; the screen starts on the next.
    if (column_ != 0) {
        column_ = 0;
        NextRow();
    }
    for (int row = 0; row <= c.cursorRow && row < TextRows; ++row) {
        // With the cursor at row 2, column 5, rows 0 and 1 give 80 cells each and row 2 gives 5.
        int end = row < c.cursorRow ? TextColumns : c.cursorColumn;
        for (int column = 0; column < end; ++column) {
            const std::uint8_t* cell = &c.textScreen[2 * (row * TextColumns + column)];
            SetCell(column_, Cp437ToUnicode[cell[0]], cell[1]);
            if (++column_ == TextColumns) {
                column_ = 0;
                NextRow();
            }
        }
        if (row < c.cursorRow && end < TextColumns) {
            column_ = 0;
            NextRow();
        }
    }
    column_ = c.cursorColumn;
    changed = true;
}

std::string WebConsole::Html() const {
    std::string out;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (r > 0) out += '\n';
        const Row& row = rows_[r];
        int last = TextColumns;
        while (last > 0 && row[static_cast<std::size_t>(last - 1)].character == 0) --last;
        int open = -1;  // attribute of the open span
        for (int column = 0; column < last; ++column) {
            Cell cell = row[static_cast<std::size_t>(column)];
            // A gap before a later character must still take up its column.
            if (cell.character == 0) cell = Cell{' ', 0x07};
            if (cell.attribute != open) {
                if (open >= 0) out += "</span>";
                OpenSpan(out, cell.attribute);
                open = cell.attribute;
            }
            AppendEscaped(out, cell.character);
        }
        if (open >= 0) out += "</span>";
    }
    return out;
}
