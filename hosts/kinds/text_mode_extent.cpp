#include "hosts/kinds/text_mode_extent.h"

namespace {

// libansilove's default font: 8 x 16 pixels a character, 80 to a line where
// the format sets no width.
constexpr std::uint64_t CellWidth = 8;
constexpr std::uint64_t CellHeight = 16;
constexpr std::uint64_t ScreenColumns = 80;
constexpr std::uint64_t BinaryColumns = 160;

std::uint64_t Word(const std::uint8_t* bytes) { return bytes[0] | static_cast<std::uint64_t>(bytes[1]) << 8; }

std::uint64_t BigEndianDoubleWord(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

TextModeExtent Lines(std::uint64_t columns, std::uint64_t rows, std::uint64_t cellHeight = CellHeight) {
    return {columns * CellWidth, rows * cellHeight};
}

std::uint64_t RowsOf(std::uint64_t cells, std::uint64_t columns) {
    return columns == 0 ? 0 : (cells + columns - 1) / columns;
}

// "XBIN", 1Ah, then the width and height in characters and the font's
// height in pixels (0 meaning 16).
TextModeExtent XBinExtent(const std::uint8_t* content, std::size_t count) {
    if (count < 11) return {};
    std::uint64_t fontHeight = content[9] == 0 ? CellHeight : content[9];
    return Lines(Word(content + 5), Word(content + 7), fontHeight);
}

// Two bytes a character, columns (or 160) to a line.
TextModeExtent BinaryExtent(std::size_t count, int columns) {
    std::uint64_t width = columns > 0 ? static_cast<std::uint64_t>(columns) : BinaryColumns;
    return Lines(width, RowsOf(count / 2 + 1, width));
}

// A 4,289-byte header (version, palette, font), then two bytes a character,
// 80 to a line.
TextModeExtent ArtWorxExtent(std::size_t count) {
    constexpr std::size_t Header = 1 + 192 + 4096;
    std::size_t cells = count > Header ? (count - Header) / 2 + 1 : 0;
    return Lines(ScreenColumns, RowsOf(cells, ScreenColumns));
}

// Four bytes of signature, then the window's corners x1, y1, x2, y2: the
// picture is x2 + 1 characters wide. Then characters and attributes, where
// character 1 starts a run of 6 bytes: its count is the next byte (the one
// after it is not read), then the character and attribute repeated;
// libansilove takes any attribute with it. The font (4,096 bytes) and the
// palette (48) end the file. libansilove counts the rows as if every line
// held 80 characters, whatever the width.
TextModeExtent IceDrawExtent(const std::uint8_t* content, std::size_t count) {
    constexpr std::size_t Header = 12;
    constexpr std::size_t Tail = 4096 + 48;
    if (count < Header) return {};
    std::uint64_t columns = Word(content + 8) + 1;
    std::size_t end = count >= Header + Tail ? count - Tail : count;
    std::uint64_t cells = 0;
    for (std::size_t at = Header; at + 1 < end;) {
        if (content[at] == 1 && at + 2 < end) {
            cells += content[at + 2];
            at += 6;
        } else {
            cells += 1;
            at += 2;
        }
    }
    return Lines(columns, RowsOf(cells, ScreenColumns) + 1);
}

// After the 9-byte header: 1 and a row and column (32-bit, big-endian)
// move the cursor; 2 and 4 with 4 bytes set a colour, 6 with 8 both; every
// other byte is a character, and a line holds 80. Rows start at the
// furthest the cursor is moved to, and each 80 characters after it can add
// one.
TextModeExtent TundraDrawExtent(const std::uint8_t* content, std::size_t count) {
    std::uint64_t furthestRow = 0;
    std::uint64_t characters = 0;
    for (std::size_t at = 9; at < count;) {
        std::uint8_t command = content[at];
        if (command == 1 && at + 8 < count) {
            std::uint64_t row = BigEndianDoubleWord(content + at + 1);
            if (row > furthestRow) furthestRow = row;
            at += 9;
        } else if ((command == 2 || command == 4) && at + 4 < count) {
            at += 5;
        } else if (command == 6 && at + 8 < count) {
            at += 9;
        } else {
            ++characters;
            ++at;
        }
    }
    return Lines(ScreenColumns, furthestRow + characters / ScreenColumns + 2);
}

// A line break starts a row, and so does every 80th column: a tab moves 8
// columns, anything else at most one.
TextModeExtent PcBoardExtent(const std::uint8_t* content, std::size_t count) {
    std::uint64_t breaks = 0;
    std::uint64_t columns = 0;
    for (std::size_t at = 0; at < count; ++at) {
        breaks += content[at] == '\n';
        columns += content[at] == '\t' ? 8 : 1;
    }
    return Lines(ScreenColumns, breaks + columns / ScreenColumns + 2);
}

}  // namespace

TextModeExtent MostTextModeExtent(const std::uint8_t* content, std::size_t count, TextModeFormat format,
                                  int columns) {
    switch (format) {
        case TextModeFormat::XBin:
            return XBinExtent(content, count);
        case TextModeFormat::Binary:
            return BinaryExtent(count, columns);
        case TextModeFormat::ArtWorx:
            return ArtWorxExtent(count);
        case TextModeFormat::IceDraw:
            return IceDrawExtent(content, count);
        case TextModeFormat::TundraDraw:
            return TundraDrawExtent(content, count);
        case TextModeFormat::PcBoard:
            return PcBoardExtent(content, count);
    }
    return {};
}
