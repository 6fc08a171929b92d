// Builds the small glyph atlas table from its hex source.
//
//   make_glyph_atlas <art/glyphs.txt> <output glyph_atlas_table.cpp>
//
// The atlas is five blocks of four glyph rows each. A row is a run of 5-byte
// slots: a separator byte 8, then the glyph's four pixels (1 ink, 0 paper).
// Block 4's rows end with the two bytes 8 and 0.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "art_tool.h"

namespace {

// A glyph's four rows are not adjacent: each of the block's rows holds one pixel row for all its
// codes, so a glyph's next row lies rowLength bytes further on.
struct Block {
    int offset;
    // In bytes. It may exceed slots * 5, and the surplus is then the two-byte row tail.
    int rowLength;
    int slots;
    int firstCode;
    // Inclusive.
    int lastCode;
};

// Each offset is the previous one plus four row lengths, for example 3480 + 4 * 302 = 4688, and
// the last block ends at 4688 + 4 * 100 = 5088, which is kAtlasSize.
constexpr std::array<Block, 5> kBlocks = {{
    {0, 290, 58, 1, 58},
    {1160, 290, 58, 59, 116},
    {2320, 290, 58, 117, 175},
    {3480, 302, 60, 176, 235},
    {4688, 100, 20, 236, 255},
}};
constexpr int kAtlasSize = 5088;

// Slot of a code within its block; 131 and 132 share a slot in block 3.
int SlotOf(const Block& block, int code) {
    // 59 codes fit 58 slots here: 131 gives 131 - 117 = 14, 132 gives 132 - 118 = 14, and 175
    // gives 57, the last slot.
    if (block.firstCode == 117 && code >= 132) return code - 118;
    return code - block.firstCode;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// glyphs[code][row] = the row's four bits, bit 8 = column 1; -1 for code 0.
std::array<std::array<int, 4>, 256> ReadGlyphs(const std::string& path) {
    std::array<std::array<int, 4>, 256> glyphs{};
    // Kept apart from glyphs because an all-zero glyph is valid and cannot mark a missing code.
    std::array<bool, 256> seen{};
    for (const std::string& line : art_tool::DataLines(art_tool::ReadLines(path))) {
        std::istringstream fields(line);
        int first = -1;
        if (!(fields >> first)) continue;
        // The highest first code is 240, so first + k stays within 255 and both arrays.
        if (first < 0 || first > 240 || first % 16 != 0) art_tool::Fail("bad first code in line: " + line);
        for (int k = 0; k < 16; ++k) {
            std::string word;
            if (!(fields >> word) || word.size() != 4)
                art_tool::Fail("expected sixteen 4-digit glyphs in line: " + line);
            const int code = first + k;
            if (seen[code]) art_tool::Fail("code given twice: " + std::to_string(code));
            seen[code] = true;
            if (word == "----") {
                if (code != 0) art_tool::Fail("only code 0 may lack a glyph");
                glyphs[code] = {-1, -1, -1, -1};
                continue;
            }
            for (int r = 0; r < 4; ++r) {
                glyphs[code][r] = HexDigit(word[r]);
                if (glyphs[code][r] < 0) art_tool::Fail("bad hex digit in " + word);
            }
        }
        std::string extra;
        if (fields >> extra) art_tool::Fail("extra text in line: " + line);
    }
    for (int code = 0; code < 256; ++code)
        if (!seen[code]) art_tool::Fail("no glyph given for code " + std::to_string(code));
    // Only 131's pixels are written to the atlas, so a different glyph for 132 would be lost.
    if (glyphs[131] != glyphs[132]) art_tool::Fail("codes 131 and 132 share a slot and must be equal");
    return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 2, "<glyphs.txt> <output.cpp>");
    const auto glyphs = ReadGlyphs(argv[1]);

    std::vector<std::uint8_t> atlas(kAtlasSize, 0);
    std::vector<bool> written(kAtlasSize, false);
    // Every atlas byte goes through here once. A second write to an offset is rejected, which
    // exposes wrong offsets or row lengths in kBlocks.
    auto put = [&](int offset, std::uint8_t value) {
        if (offset < 0 || offset >= kAtlasSize || written[offset]) art_tool::Fail("atlas layout overlaps");
        atlas[offset] = value;
        written[offset] = true;
    };
    for (const Block& block : kBlocks) {
        for (int r = 0; r < 4; ++r) {
            const int rowStart = block.offset + r * block.rowLength;
            for (int slot = 0; slot < block.slots; ++slot) put(rowStart + slot * 5, 8);
            // True only for the block with 302-byte rows: 60 slots fill bytes 0-299, and the tail
            // takes 300 and 301.
            if (block.rowLength > block.slots * 5) {
                put(rowStart + block.slots * 5, 8);
                put(rowStart + block.slots * 5 + 1, 0);
            }
            for (int code = block.firstCode; code <= block.lastCode; ++code) {
                // Writing 132 as well would hit bytes already set and make put fail.
                if (code == 132) continue;  // shares the slot of 131
                const int slotStart = rowStart + SlotOf(block, code) * 5;
                // The highest bit is the leftmost pixel: hex A (1010) becomes 1, 0, 1, 0 at slot
                // bytes 1 to 4.
                for (int k = 1; k <= 4; ++k) put(slotStart + k, (glyphs[code][r] >> (4 - k)) & 1);
            }
        }
    }
    // Complements the overlap check in put: together they prove that the blocks cover the atlas
    // exactly once.
    for (int i = 0; i < kAtlasSize; ++i)
        if (!written[i]) art_tool::Fail("atlas byte left unset at " + std::to_string(i));

    std::ostringstream out;
    out << art_tool::GeneratedHeader("make_glyph_atlas", "glyphs.txt");
    out << "#include \"program/art/glyph_atlas.h\"\n\n";
    // The size is spelled out in the text and must change together with kAtlasSize.
    out << "const std::uint8_t GlyphAtlas[5088] = {\n";
    int blockNumber = 1;
    for (const Block& block : kBlocks) {
        for (int r = 0; r < 4; ++r) {
            out << "    // block " << blockNumber << " (codes " << block.firstCode << "-" << block.lastCode
                << "), glyph row " << r << "\n";
            const int rowStart = block.offset + r * block.rowLength;
            std::vector<std::uint8_t> row(atlas.begin() + rowStart,
                                          atlas.begin() + rowStart + block.rowLength);
            out << art_tool::ByteLines(row, 30);
        }
        ++blockNumber;
    }
    out << "};\n";
    art_tool::WriteFile(argv[2], out.str());
    return 0;
}
