// Builds the whole-piece pictures' 8 x 16 text font table from its source.
//
//   make_text_font <hosts/piece/text_font.txt> <output text_font_table.cpp>
//
// The source gives each code 0-255 once: a line starting with the code in
// hexadecimal, then sixteen rows of eight '#' (ink) or '.' (paper). The
// table holds a byte a row, bit 7 the leftmost pixel.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art_tool.h"

namespace {

constexpr int Rows = 16;
constexpr int Columns = 8;

using Font = std::array<std::array<std::uint8_t, Rows>, 256>;

// Packs one picture row into a byte, leftmost pixel in the highest bit: "#......#" sets 0x80 and
// 0x01 and gives 0x81. The code is passed in only for the error messages.
std::uint8_t RowBits(const std::string& row, int code) {
    if (row.size() != Columns)
        art_tool::Fail("glyph " + std::to_string(code) + ": a row is not 8 pixels: " + row);
    std::uint8_t bits = 0;
    for (int x = 0; x < Columns; ++x) {
        if (row[x] != '#' && row[x] != '.')
            art_tool::Fail("glyph " + std::to_string(code) + ": a pixel is neither '#' nor '.': " + row);
        if (row[x] == '#') bits = static_cast<std::uint8_t>(bits | 0x80 >> x);
    }
    return bits;
}

// Walks the lines in blocks of seventeen, one header and its rows, so glyphs may come in any
// order. The checks depend on Fail not returning, since code is used as an index straight after
// them.
Font ReadFont(const std::string& path) {
    Font font{};
    std::array<bool, 256> seen{};
    const std::vector<std::string> lines = art_tool::DataLines(art_tool::ReadLines(path));
    std::size_t i = 0;
    while (i < lines.size()) {
        std::istringstream header(lines[i]);
        std::string hex;
        // Only the first word is taken, so the header may carry more text after the code.
        header >> hex;
        std::size_t used = 0;
        int code = -1;
        // stoi throws when there are no digits or the number is too big; code then stays -1 and
        // the test below rejects the line.
        try {
            code = std::stoi(hex, &used, 16);
        } catch (...) {
        }
        // Comparing used with 2 catches a partly parsed word such as "4g", where stoi stops after
        // one character.
        if (hex.size() != 2 || used != 2 || code < 0 || code > 255)
            art_tool::Fail("expected a glyph's code in hexadecimal: " + lines[i]);
        if (seen[code]) art_tool::Fail("code given twice: " + hex);
        seen[code] = true;
        // i + Rows is the index of the glyph's last row, so it must lie inside lines.
        if (i + Rows >= lines.size()) art_tool::Fail("glyph " + hex + " has fewer than 16 rows");
        for (int r = 0; r < Rows; ++r) font[code][r] = RowBits(lines[i + 1 + r], code);
        i += 1 + Rows;
    }
    // Font starts zeroed, so without this check a forgotten glyph would pass as a blank one.
    for (int code = 0; code < 256; ++code)
        if (!seen[code]) art_tool::Fail("no glyph given for code " + std::to_string(code));
    return font;
}

}  // namespace

int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 2, "<text_font.txt> <output.cpp>");
    const Font font = ReadFont(argv[1]);
    std::ostringstream out;
    out << art_tool::GeneratedHeader("make_text_font", "text_font.txt", "hosts/piece/");
    out << "#include \"hosts/piece/text_font.h\"\n\n";
    out << "const std::uint8_t TextFontRows[256][16] = {\n";
    for (int code = 0; code < 256; ++code) {
        out << "    {";
        // The cast makes the stream print a number; a uint8_t would be written as a raw character.
        for (int r = 0; r < Rows; ++r) out << static_cast<int>(font[code][r]) << (r + 1 < Rows ? ", " : "");
        out << "},  // " << code << "\n";
    }
    out << "};\n";
    art_tool::WriteFile(argv[2], out.str());
    return 0;
}
