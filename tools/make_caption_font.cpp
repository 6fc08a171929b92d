// Builds the caption font table from its pictures.
//
//   make_caption_font <art/caption_font.txt> <output caption_font_table.cpp>
//
// 41 glyphs in order, each a label line "slot N name" and 6 rows of 14
// characters: '.' 0, '#' 2, '+' 3.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art_tool.h"

// Turns the glyph pictures into C++ source that defines CaptionFont, a nested initialiser of
// slots, rows and pixels. One index walks the lines in step with the loops, taking a label and
// then its rows, so the picture's order is the table's order. The text is gathered in a string and
// written once at the end.
int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 2, "<caption_font.txt> <output.cpp>");
    const auto lines = art_tool::DataLines(art_tool::ReadLines(argv[1]));
    constexpr int kSlots = 41, kRows = 6, kColumns = 14;
    // 41 glyphs of 7 lines make 287 lines. The exact count keeps each lines[at++] below within
    // range.
    if (lines.size() != static_cast<std::size_t>(kSlots * (kRows + 1)))
        art_tool::Fail("expected 41 glyphs of a label line and 6 rows");

    std::ostringstream out;
    out << art_tool::GeneratedHeader("make_caption_font", "caption_font.txt");
    out << "#include \"program/art/caption_font.h\"\n\n";
    out << "const std::uint8_t CaptionFont[41][6][14] = {\n";
    std::size_t at = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        std::istringstream label(lines[at++]);
        std::string word, name;
        int number = -1;
        // The number must equal the slot's position, so a glyph out of place is reported at its
        // label. The name is read as one word and goes only into the generated comment.
        if (!(label >> word >> number >> name) || word != "slot" || number != slot)
            art_tool::Fail("expected label line \"slot " + std::to_string(slot) + " name\"");
        out << "    // slot " << slot << ": " << name << "\n    {\n";
        for (int r = 0; r < kRows; ++r) {
            const std::string& row = lines[at++];
            // Rows are counted from 1 in the message, though r starts at 0.
            if (row.size() != kColumns)
                art_tool::Fail("slot " + std::to_string(slot) + " row " + std::to_string(r + 1) +
                               " is not 14 characters");
            std::vector<std::uint8_t> cells;
            for (char ch : row) {
                if (ch == '.')
                    cells.push_back(0);
                else if (ch == '#')
                    cells.push_back(2);
                else if (ch == '+')
                    cells.push_back(3);
                else
                    art_tool::Fail(std::string("unknown character '") + ch + "' in slot " +
                                   std::to_string(slot));
            }
            // The text has a four-character indent, skipped by substr(4) below, and ends in a
            // comma and a newline, which must go before the closing brace is added.
            std::string values = art_tool::ByteLines(cells, kColumns);
            values.pop_back();  // newline
            values.pop_back();  // trailing comma
            out << "        {" << values.substr(4) << "},\n";
        }
        out << "    },\n";
    }
    out << "};\n";
    art_tool::WriteFile(argv[2], out.str());
    return 0;
}
