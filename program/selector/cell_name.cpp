/*
 * Names are converted to one byte per glyph before being cut, so the cell limit counts glyphs, not
 * UTF-8 bytes.
 */
#include "program/selector/cell_name.h"

#include "platform/cp437.h"

Text Cp437FromUtf8(const Text& name) {
    Text out;
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(name.chars);
    for (int i = 0; i < name.length;) {
        std::uint8_t glyph = 0;
        i += Cp437GlyphOfUtf8(bytes + i, name.length - i, glyph);
        AppendChar(out, static_cast<char>(glyph));
    }
    return out;
}

Text GridCellName(const Text& name) {
    Text glyphs = Cp437FromUtf8(name);
    if (glyphs.length <= CellGlyphs) return glyphs;
    // A 15-glyph name keeps 11 and gains the tilde, making 12.
    glyphs.length = CellGlyphs - 1;
    AppendChar(glyphs, '~');
    return glyphs;
}
