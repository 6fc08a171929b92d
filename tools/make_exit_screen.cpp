// Crunches the exit screen's text and colour map into the crunched
// text-screen format and writes the table file.
//
//   make_exit_screen <art/exit_screen.txt> <output exit_screen.cpp>
//
// Every row ends with opcode 24. Attribute changes are written only where a
// cell shows them: a blank needs just its background (and blink), a full
// block just its foreground. Runs of 3 or more blanks become opcode 25, runs
// of 4 or more of another character opcode 26. Before writing, the result is
// decoded with the program's own decoder and compared with the source.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art_tool.h"
#include "program/shell/uncrunch.h"

namespace {

constexpr int kRows = 13;
constexpr int kMaxCells = 79;  // no row reaches column 80

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
};

// UTF-8 text of a row to code page 437 codes: printable ASCII and the few
// block characters the screen uses.
std::vector<std::uint8_t> DecodeRow(const std::string& text) {
    struct Mapping {
        const char* utf8;
        std::uint8_t code;
    };
    static const Mapping kBlocks[] = {
        {"\xE2\x96\x84", 220}, {"\xE2\x96\x80", 223}, {"\xE2\x96\x88", 219},
        {"\xE2\x96\x93", 178}, {"\xE2\x96\xA0", 254},
    };
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch >= 32 && ch < 127) {
            codes.push_back(ch);
            ++i;
            continue;
        }
        bool known = false;
        for (const Mapping& mapping : kBlocks) {
            if (text.compare(i, 3, mapping.utf8) == 0) {
                codes.push_back(mapping.code);
                i += 3;
                known = true;
                break;
            }
        }
        if (!known) art_tool::Fail("unsupported character in row: " + text);
    }
    return codes;
}

std::string Between(const std::string& line) {
    if (line.size() < 2 || line.front() != '|' || line.back() != '|')
        art_tool::Fail("row must be written between bars: " + line);
    return line.substr(1, line.size() - 2);
}

std::vector<std::vector<Cell>> ReadScreen(const std::string& path) {
    const auto lines = art_tool::DataLines(art_tool::ReadLines(path));
    std::array<int, 256> attributeOf;
    attributeOf.fill(-1);
    std::size_t at = 0;
    for (; at < lines.size() && lines[at] != "text"; ++at) {
        std::istringstream fields(lines[at]);
        std::string word, letter, hex;
        if (!(fields >> word >> letter >> hex) || word != "colour" || letter.size() != 1 || hex.size() != 2)
            art_tool::Fail("expected \"colour LETTER hex\": " + lines[at]);
        attributeOf[static_cast<unsigned char>(letter[0])] = std::stoi(hex, nullptr, 16);
    }
    if (at + 2 * kRows + 2 != lines.size() || lines[at + kRows + 1] != "colours")
        art_tool::Fail("expected \"text\", 13 rows, \"colours\", 13 rows");

    std::vector<std::vector<Cell>> screen;
    for (int r = 0; r < kRows; ++r) {
        const auto codes = DecodeRow(Between(lines[at + 1 + r]));
        const std::string colours = Between(lines[at + kRows + 2 + r]);
        if (codes.size() != colours.size())
            art_tool::Fail("row " + std::to_string(r + 1) + ": text and colour map differ in length");
        if (codes.size() > kMaxCells) art_tool::Fail("row " + std::to_string(r + 1) + " reaches column 80");
        std::vector<Cell> row;
        for (std::size_t c = 0; c < codes.size(); ++c) {
            const int attribute = attributeOf[static_cast<unsigned char>(colours[c])];
            if (attribute < 0) art_tool::Fail(std::string("undefined colour letter '") + colours[c] + "'");
            row.push_back({codes[c], static_cast<std::uint8_t>(attribute)});
        }
        screen.push_back(row);
    }
    return screen;
}

// The bits of the attribute that a cell actually shows.
std::uint8_t VisibleMask(std::uint8_t character) {
    if (character == 32) return 0xF0;   // blink and background
    if (character == 219) return 0x8F;  // blink and foreground
    return 0xFF;
}

bool Shows(std::uint8_t current, const Cell& cell) {
    const std::uint8_t mask = VisibleMask(cell.character);
    return (current & mask) == (cell.attribute & mask);
}

// A blank with a black background and no blink looks like an untouched cell.
bool LooksUntouched(const Cell& cell) { return cell.character == 32 && (cell.attribute & 0xF0) == 0; }

std::vector<std::uint8_t> Crunch(const std::vector<std::vector<Cell>>& screen) {
    std::vector<std::uint8_t> out;
    std::uint8_t current = 0;
    for (const auto& fullRow : screen) {
        std::size_t end = fullRow.size();
        while (end > 0 && LooksUntouched(fullRow[end - 1])) --end;
        for (std::size_t c = 0; c < end;) {
            const Cell& cell = fullRow[c];
            if (!Shows(current, cell)) {
                const std::uint8_t mask = VisibleMask(cell.character);
                const std::uint8_t wanted = cell.attribute;
                if ((mask & 0x0F) && (current & 0x0F) != (wanted & 0x0F)) out.push_back(wanted & 0x0F);
                if ((mask & 0x70) && (current & 0x70) != (wanted & 0x70))
                    out.push_back(static_cast<std::uint8_t>(16 + ((wanted >> 4) & 7)));
                if ((current & 0x80) != (wanted & 0x80)) out.push_back(27);
                current = static_cast<std::uint8_t>((current & ~mask) | (wanted & mask));
            }
            std::size_t run = 1;
            while (c + run < end && run < 256 && fullRow[c + run].character == cell.character &&
                   Shows(current, fullRow[c + run]))
                ++run;
            if (cell.character == 32 && run >= 3) {
                out.push_back(25);
                out.push_back(static_cast<std::uint8_t>(run - 1));
            } else if (run >= 4 || cell.character < 32) {
                out.push_back(26);
                out.push_back(static_cast<std::uint8_t>(run - 1));
                out.push_back(cell.character);
            } else {
                for (std::size_t k = 0; k < run; ++k) out.push_back(cell.character);
            }
            c += run;
        }
        out.push_back(24);
    }
    return out;
}

void CheckDecodes(const std::vector<std::vector<Cell>>& screen, const std::vector<std::uint8_t>& data) {
    if (data.size() > 65535) art_tool::Fail("crunched screen too long");
    std::uint8_t decoded[4000];
    for (int i = 0; i < 4000; i += 2) {
        decoded[i] = 32;
        decoded[i + 1] = 7;
    }
    UncrunchScreen(data.data(), decoded, static_cast<std::uint16_t>(data.size()));
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const Cell got = {decoded[160 * r + 2 * c], decoded[160 * r + 2 * c + 1]};
            const Cell want =
                r < kRows && c < static_cast<int>(screen[r].size()) ? screen[r][c] : Cell{32, 7};
            if (got.character != want.character || !Shows(got.attribute, want))
                art_tool::Fail("decoded screen differs at row " + std::to_string(r + 1) + ", column " +
                               std::to_string(c + 1));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 2, "<exit_screen.txt> <output.cpp>");
    const auto screen = ReadScreen(argv[1]);
    const auto data = Crunch(screen);
    CheckDecodes(screen, data);

    std::ostringstream out;
    out << art_tool::GeneratedHeader("make_exit_screen", "exit_screen.txt");
    out << "#include \"program/art/exit_screen.h\"\n\n";
    out << "const std::uint8_t ExitScreen[" << data.size() << "] = {\n";
    std::size_t start = 0;
    int row = 1;
    // One source line per screen row: walk the opcodes to find the row ends
    // (a 24 may also be the count operand of a run).
    std::vector<std::size_t> rowEnds;
    {
        std::size_t i = 0;
        while (i < data.size()) {
            const std::uint8_t byte = data[i];
            if (byte == 25)
                i += 2;
            else if (byte == 26)
                i += 3;
            else {
                if (byte == 24) rowEnds.push_back(i);
                ++i;
            }
        }
    }
    if (rowEnds.size() != kRows) art_tool::Fail("crunched data does not hold 13 rows");
    for (std::size_t end : rowEnds) {
        out << "    // row " << row++ << "\n";
        out << art_tool::ByteLines(std::vector<std::uint8_t>(data.begin() + start, data.begin() + end + 1),
                                   20);
        start = end + 1;
    }
    out << "};\n\n";
    out << "const std::uint16_t ExitScreenLength = " << data.size() << ";\n";
    art_tool::WriteFile(argv[2], out.str());
    return 0;
}
