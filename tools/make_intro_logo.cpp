// Builds the intro caption table from its picture.
//
//   make_intro_logo <art/intro_logo.txt> <output intro_logo.cpp>
//
// Ten rows of 65 characters ('.' 0, '+' 253, '#' 254); the 65th character of
// each row must be '.', and columns 0-63 of row r land at bytes 64*r + c.
// Byte 640, after row 9, is 0.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art_tool.h"

int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 2, "<intro_logo.txt> <output.cpp>");
    const auto rows = art_tool::DataLines(art_tool::ReadLines(argv[1]));
    if (rows.size() != 10) art_tool::Fail("expected 10 picture rows");

    std::vector<std::uint8_t> logo(641, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        if (row.size() != 65) art_tool::Fail("row " + std::to_string(r) + " is not 65 characters");
        if (row[64] != '.') art_tool::Fail("column 64 of row " + std::to_string(r) + " must be '.'");
        for (std::size_t c = 0; c < 64; ++c) {
            std::uint8_t value;
            switch (row[c]) {
                case '.':
                    value = 0;
                    break;
                case '+':
                    value = 253;
                    break;
                case '#':
                    value = 254;
                    break;
                default:
                    art_tool::Fail(std::string("unknown character '") + row[c] + "'");
            }
            logo[64 * r + c] = value;
        }
    }

    std::ostringstream out;
    out << art_tool::GeneratedHeader("make_intro_logo", "intro_logo.txt");
    out << "#include \"program/art/intro_logo.h\"\n\n";
    out << "const std::uint8_t IntroLogo[641] = {\n";
    for (std::size_t r = 0; r < 10; ++r) {
        out << "    // row " << r << "\n";
        out << art_tool::ByteLines(
            std::vector<std::uint8_t>(logo.begin() + 64 * r, logo.begin() + 64 * r + 64), 16);
    }
    out << "    // end of the picture\n    0,\n};\n";
    art_tool::WriteFile(argv[2], out.str());
    return 0;
}
