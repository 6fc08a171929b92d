#include "program/selector/cell_name.h"

namespace {

// Unicode code points of the code page 437 characters 128-255.
constexpr std::uint16_t UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224-231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232-239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248-255
};

constexpr std::uint8_t Unknown = '?';

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length a lead byte announces, 0 for a byte that cannot start a
// character (a continuation byte, C0, C1, F5-FF).
int SequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Overlong forms, surrogates and values past U+10FFFF decode to nothing.
bool IsWellFormed(std::uint32_t codePoint, int length) {
    static constexpr std::uint32_t Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < Smallest[length]) return false;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
    return codePoint <= 0x10FFFF;
}

}  // namespace

std::uint8_t Cp437FromCodePoint(std::uint32_t codePoint) {
    if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
    for (int i = 0; i < 128; ++i)
        if (UpperHalf[i] == codePoint) return static_cast<std::uint8_t>(128 + i);
    return Unknown;
}

Text Cp437FromUtf8(const Text& name) {
    Text out;
    int i = 0;
    while (i < name.length) {
        std::uint8_t lead = static_cast<std::uint8_t>(name.chars[i++]);
        int length = SequenceLength(lead);
        if (length == 1) {
            AppendChar(out, static_cast<char>(lead));
            continue;
        }
        if (length == 0) {
            AppendChar(out, static_cast<char>(Unknown));
            continue;
        }
        // Lead bits, then six bits per continuation byte; a sequence cut
        // short by a byte that does not continue it counts as one character.
        std::uint32_t codePoint = lead & (0x7F >> length);
        int taken = 1;
        while (taken < length && i < name.length &&
               IsContinuation(static_cast<std::uint8_t>(name.chars[i]))) {
            codePoint = codePoint << 6 | (static_cast<std::uint8_t>(name.chars[i]) & 0x3F);
            ++taken;
            ++i;
        }
        bool complete = taken == length && IsWellFormed(codePoint, length);
        AppendChar(out, static_cast<char>(complete ? Cp437FromCodePoint(codePoint) : Unknown));
    }
    return out;
}

Text GridCellName(const Text& name) {
    Text glyphs = Cp437FromUtf8(name);
    if (glyphs.length <= CellGlyphs) return glyphs;
    glyphs.length = CellGlyphs - 1;
    AppendChar(glyphs, '~');
    return glyphs;
}
