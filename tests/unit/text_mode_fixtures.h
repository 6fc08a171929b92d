// Small text-mode files of our own that libansilove draws, one in each
// format (XBin with its own palette and font, ArtWorx, iCE Draw, TundraDraw,
// PCBoard; BIN is cells), and a SAUCE record to end one with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace text_mode_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}
inline void AppendWord(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void AppendBigEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// SUB and a SAUCE record of this data and file type, TInfo1 and flags.
inline Bytes WithSauce(Bytes bytes, std::uint8_t dataType, std::uint8_t fileType, std::uint16_t info1 = 0,
                       std::uint8_t flags = 0) {
    bytes.push_back(0x1A);
    Append(bytes, "SAUCE00");
    Append(bytes, std::string(35, ' ').replace(0, 5, "Title") + std::string(20, ' ') + std::string(20, ' '));
    Append(bytes, "20240101");
    for (int i = 0; i < 4; ++i) bytes.push_back(0);  // file size
    bytes.push_back(dataType);
    bytes.push_back(fileType);
    AppendWord(bytes, info1);
    for (int i = 0; i < 6; ++i) bytes.push_back(0);  // TInfo2-4
    bytes.push_back(0);                              // comments
    bytes.push_back(flags);
    Append(bytes, std::string(22, '\0'));
    return bytes;
}

// Characters and attributes that change from cell to cell, so that a
// misplaced cell shows.
inline Bytes Cells(int count) {
    Bytes cells;
    for (int i = 0; i < count; ++i) {
        cells.push_back(static_cast<std::uint8_t>(32 + (i * 7) % 200));
        cells.push_back(static_cast<std::uint8_t>((i * 13) % 256));
    }
    return cells;
}

inline Bytes Font(int height) {
    Bytes font;
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < height; ++row) font.push_back(static_cast<std::uint8_t>(c * 31 + row * 17));
    return font;
}

inline Bytes Palette(int colours) {
    Bytes palette;
    for (int i = 0; i < colours * 3; ++i) palette.push_back(static_cast<std::uint8_t>((i * 5) % 64));
    return palette;
}

// 16 x 4, its own palette and font, compressed: runs of up to 64 cells
// stored as they are.
inline Bytes SmallXBin() {
    Bytes file;
    Append(file, "XBIN\x1a");
    AppendWord(file, 16);
    AppendWord(file, 4);
    file.push_back(16);
    file.push_back(0x01 | 0x02 | 0x04);
    Bytes palette = Palette(16);
    Bytes font = Font(16);
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), font.begin(), font.end());
    Bytes cells = Cells(64);
    file.push_back(63);
    file.insert(file.end(), cells.begin(), cells.end());
    return file;
}

inline Bytes SmallArtWorx() {
    Bytes file{0};
    Bytes palette = Palette(64);
    Bytes font = Font(16);
    Bytes cells = Cells(80 * 3);
    for (const Bytes* part : {&palette, &font, &cells}) file.insert(file.end(), part->begin(), part->end());
    return file;
}

// 80 x 3 with a run of 100 cells among them, then its font and palette.
inline Bytes SmallIceDraw() {
    Bytes file;
    Append(file,
           "\x04"
           "1.4");
    for (std::uint16_t corner : {0, 0, 79, 2}) AppendWord(file, corner);
    Bytes cells = Cells(70);
    file.insert(file.end(), cells.begin(), cells.end());
    file.insert(file.end(), {1, 0, 100, 0, 0xB1, 0x1E});
    Bytes rest = Cells(70);
    file.insert(file.end(), rest.begin(), rest.end());
    Bytes font = Font(16);
    Bytes palette = Palette(16);
    file.insert(file.end(), font.begin(), font.end());
    file.insert(file.end(), palette.begin(), palette.end());
    return file;
}

inline Bytes SmallTundraDraw() {
    Bytes file;
    Append(file, "\x18TUNDRA24");
    file.insert(file.end(), {2, 0, 255, 128, 0});
    Append(file, "Tundra text in orange");
    file.insert(file.end(), {6, 0, 0, 0, 255, 0, 40, 40, 40});
    Append(file, std::string(100, '\xDB'));
    file.push_back(1);
    AppendBigEndian(file, 4);
    AppendBigEndian(file, 10);
    Append(file, "moved");
    return file;
}

inline Bytes SmallPcBoard() {
    Bytes file;
    Append(file, "@X1FWhite on blue@X07 grey\r\n@X4EYellow on red\r\n@CLS@@X0ACleared, then green\r\n");
    Append(file, std::string(90, '\xB2') + "\r\n");
    return file;
}

}  // namespace text_mode_fixtures
