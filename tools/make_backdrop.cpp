// Builds the backdrop table from its picture.
//
//   make_backdrop <art/backdrop.txt> <output backdrop_table.cpp>
//
// 194 rows of 37 characters: '.' 0, '0'-'9' 16-25, 'A' 26.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art_tool.h"

// Turns the text picture into C++ source that defines BackdropPicture, one initialiser line for
// each picture row. Rows are checked and converted one at a time into a string, which is written
// in one go after the last row.
int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 2, "<backdrop.txt> <output.cpp>");
    const auto rows = art_tool::DataLines(art_tool::ReadLines(argv[1]));
    if (rows.size() != 194) art_tool::Fail("expected 194 picture rows");

    std::ostringstream out;
    out << art_tool::GeneratedHeader("make_backdrop", "backdrop.txt");
    out << "#include \"program/art/backdrop.h\"\n\n";
    out << "const std::uint8_t BackdropPicture[194][37] = {\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        if (row.size() != 37) art_tool::Fail("row " + std::to_string(r) + " is not 37 characters");
        std::vector<std::uint8_t> cells;
        for (char ch : row) {
            // A digit is offset from 16, so '3' becomes 16 + 3 = 19.
            if (ch == '.')
                cells.push_back(0);
            else if (ch >= '0' && ch <= '9')
                cells.push_back(static_cast<std::uint8_t>(16 + ch - '0'));
            else if (ch == 'A')
                cells.push_back(26);
            else
                art_tool::Fail(std::string("unknown character '") + ch + "' in row " + std::to_string(r));
        }
        // With 37 values to a line the row stays on one line. The two pop_back calls drop the
        // final newline and comma, and substr(4) skips the indent, leaving bare values for the
        // braces.
        std::string values = art_tool::ByteLines(cells, 37);
        values.pop_back();
        values.pop_back();
        out << "    {" << values.substr(4) << "},  // row " << r << "\n";
    }
    out << "};\n";
    art_tool::WriteFile(argv[2], out.str());
    return 0;
}
