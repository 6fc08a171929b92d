// Small files of our own of every kind of entry (hosts/kinds/entry_kind.h),
// each the least that its signature or shape asks for, for the kind tests
// and the export's: text art, XBin, BIN cells, ArtWorx, images, music,
// programs, and a SAUCE trailer of any data and file type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace kind_fixtures {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

inline std::string Padded(const std::string& text, std::size_t size, char pad = '\0') {
    std::string field = text.substr(0, size);
    field.resize(size, pad);
    return field;
}

// SUB and a SAUCE record with the given data and file type, its text
// fields padded with NULs.
inline std::string SauceTail(std::uint8_t dataType, std::uint8_t fileType) {
    std::string record = "SAUCE00" + Padded("", 35) + Padded("", 20) + Padded("", 20) + "20240101";
    record += Padded("", 4);  // file size
    record += static_cast<char>(dataType);
    record += static_cast<char>(fileType);
    record += Padded("", 8 + 2 + 22);  // TInfo1-4, comment lines, flags, font
    return "\x1A" + record;
}

inline const std::string Ansi =
    "\x1B[0;1;33m\xDB\xDB\xB1\xB0 TESSARIN \xB0\xB1\xDB\xDB\x1B[0m\r\n\x1B[44m  \xDC\xDF\x1B[5C\xFE\r\n\x1A";

inline std::string Png() {
    return "\x89PNG\r\n\x1A\n" + Bytes({0, 0, 0, 13}) + "IHDR" +
           Bytes({0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}) + Bytes({0x1F, 0x15, 0xC4, 0x89});
}

inline std::string XBin() { return "XBIN\x1A" + Bytes({80, 0, 2, 0, 16, 0}) + std::string(320, '\x07'); }

// Cells of character and attribute: white, blue and black backgrounds.
inline std::string BinCells() {
    std::string cells;
    for (int i = 0; i < 160; ++i) cells += i % 2 == 0 ? "\xDB\x07" : "\xB1\x1F";
    return cells;
}

// Bytes as compressed data looks: every value alike often.
inline std::string Noise(std::size_t count) {
    std::string noise;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 24);
    }
    return noise;
}

inline std::string Mp3Frames() {
    // MPEG 1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
    std::string frame = Bytes({0xFF, 0xFB, 0x90, 0x00}) + Noise(413);
    return frame + frame;
}

inline std::string TaggedMod(const std::string& title) {
    std::string mod = Padded(title, 20) + std::string(1060, '\0') + "M.K.";
    return mod + std::string(1024, '\0');
}

inline std::string UntaggedMod() {
    std::string mod = Padded("old tune", 20) + std::string(15 * 30, '\0');
    mod += Bytes({1, 0x78});        // song length, restart
    mod += std::string(128, '\0');  // pattern order
    return mod + std::string(1024, '\0');
}

inline std::string S3m(const std::string& title) {
    return Padded(title, 28) + Bytes({0x1A, 16, 0, 0}) + std::string(12, '\0') + "SCRM" +
           std::string(48, '\0');
}

inline std::string Xm(const std::string& title) {
    return "Extended Module: " + Padded(title, 20, ' ') + "\x1A" + Padded("tracker", 20, ' ') +
           Bytes({4, 1}) + std::string(40, '\0');
}

inline std::string It(const std::string& title) { return "IMPM" + Padded(title, 26) + std::string(64, '\0'); }

inline std::string DosExe() {
    std::string header = "MZ" + Bytes({0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xB8, 0});
    header = Padded(header, 64);
    return header + Bytes({0xB8, 0x01, 0x4C, 0xCD, 0x21}) + std::string(59, '\0');
}

inline std::string WindowsExe() {
    std::string exe = DosExe();
    exe[0x3C] = 0x40;
    return exe.substr(0, 0x40) + std::string("PE\0\0", 4) + Bytes({0x4C, 0x01, 3, 0}) + std::string(64, '\0');
}

inline const std::string ComProgram = Bytes({0xB8, 0x13, 0x00, 0xCD, 0x10, 0xB4, 0x00, 0xCD, 0x16, 0xB8, 0x03,
                                             0x00, 0xCD, 0x10, 0xB8, 0x00, 0x4C, 0xCD, 0x21});

// 10 SYS2064, then machine code.
inline std::string C64Basic() {
    return Bytes({0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E}) + "2064" +
           Bytes({0, 0, 0, 0xA9, 0x00, 0x8D, 0x20, 0xD0, 0x60});
}

// Machine code loaded at C000h.
inline const std::string C64Code = Bytes({0x00, 0xC0, 0xA9, 0x00, 0x8D, 0x20, 0xD0, 0xA2, 0x00, 0xBD, 0x10,
                                          0xC0, 0x9D, 0x00, 0x04, 0xE8, 0xD0, 0xF7, 0x60});

inline std::string ArtworxAdf() {
    std::string adf = "\x01";
    for (int i = 0; i < 192; ++i) adf += static_cast<char>(i % 64);
    adf += std::string(4096, '\0');
    return adf + BinCells();
}

inline std::string Pcx() {
    std::string header = Bytes({0x0A, 5, 1, 8, 0, 0, 0, 0, 3, 0, 2, 0, 72, 0, 72, 0});
    header = Padded(header, 65);
    header += Bytes({1, 4, 0, 1, 0});  // planes, bytes a line, palette kind
    return Padded(header, 128) + Bytes({0xC4, 0x01, 0xC4, 0x02, 0xC4, 0x03});
}

inline std::string WithNuls(std::string text, int nuls) {
    for (int i = 0; i < nuls; ++i)
        text.insert(text.begin() + (i * 7 + 3) % static_cast<int>(text.size()), '\0');
    return text;
}

}  // namespace kind_fixtures
