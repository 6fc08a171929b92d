#include "program/selector/cell_name.h"

#include "platform/cp437.h"

namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Text Cp437FromUtf8(const Text& name) {
    Text out;
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(name.chars);
    int i = 0;
    while (i < name.length) {
        int length = Utf8LeadLength(bytes[i]);
        char32_t codePoint = 0;
        if (length == 1) {
            AppendChar(out, static_cast<char>(bytes[i++]));
        } else if (length > 1 && DecodeUtf8(bytes + i, name.length - i, codePoint) == length) {
            AppendChar(out, static_cast<char>(Cp437FromCodePoint(codePoint)));
            i += length;
        } else {
            // A malformed character is one '?': its lead byte and the
            // continuation bytes that follow it, up to the length it announced.
            AppendChar(out, '?');
            int taken = 1;
            ++i;
            while (taken < length && i < name.length && IsContinuation(bytes[i])) {
                ++taken;
                ++i;
            }
        }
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
