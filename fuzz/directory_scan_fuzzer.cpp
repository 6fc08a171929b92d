// The directory scan over a folder of arbitrary names, and the grid-cell form
// of what it lists. Input: entries separated by 0 bytes; an entry's first
// byte picks its kind (regular file, folder, FIFO, link to a file, broken
// link), the rest is its name ('/' dropped, at most 255 bytes).
//
// Checked: the scan lists exactly the ordinary files (regular files and links
// to them, no name starting with "."), each whole and once, and stops at the
// table's 685 entries; each listed name's cell form has at most 12 glyphs,
// ends in "~" exactly when the name has more, and keeps an ASCII name as it
// is; drawing a cell highlighted and plain touches only that cell's box, in
// the highlight's and the names' colours.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hosts/headless/headless_host.h"
#include "program/selector/cell_name.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_screen.h"
#include "program/vga/linear_mode.h"
#include "tests/support/program_piece.h"

namespace {

std::string AsString(const Text& text) { return std::string(text.chars, text.length); }

bool IsAscii(const std::string& name) {
    for (unsigned char c : name)
        if (c >= 0x80) return false;
    return true;
}

// The mode 13h pixel as the model holds it (chain-4 addressing).
std::uint8_t LinearPixel(const Machine& m, int x, int y) {
    unsigned offset = static_cast<unsigned>(y * 320 + x);
    return m.vga.planes[offset & 3][offset & 0xFFFC];
}

void CheckBox(int column, int row, bool highlighted) {
    const Machine& m = CurrentMachine();
    int left = CellPenX(static_cast<std::uint16_t>(column)) + 1;
    int top = CellPenY(static_cast<std::uint16_t>(row));
    for (int y = top; y < top + 4; ++y)
        for (int x = left; x < left + CellWidth; ++x) {
            std::uint8_t p = LinearPixel(m, x, y);
            if (highlighted)
                FUZZ_CHECK(p == CaptionColor || p == HighlightBoxColor, "highlight pixel %d,%d is %u", x, y,
                           p);
            else
                FUZZ_CHECK(p == NameColor || p == 0, "name pixel %d,%d is %u", x, y, p);
        }
}

bool InSomeBox(int x, int y, int cells) {
    for (int k = 0; k < cells; ++k) {
        int column = k / GridRows, row = k % GridRows;
        int left = CellPenX(static_cast<std::uint16_t>(column)) + 1;
        int top = CellPenY(static_cast<std::uint16_t>(row));
        if (x >= left && x < left + CellWidth && y >= top && y < top + 4) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = fuzz::ScratchFolder();
    static const std::string folder = root + "/listed";
    static const std::string target = root + "/target";
    static bool ready = false;
    if (!ready) {
        mkdir(folder.c_str(), 0755);
        FILE* f = std::fopen(target.c_str(), "w");
        if (f != nullptr) std::fclose(f);
        ready = true;
    }
    fuzz::EmptyFolder(folder);

    std::set<std::string> expected;
    std::size_t i = 0;
    while (i < size) {
        std::uint8_t kind = data[i++];
        std::string name;
        while (i < size && data[i] != 0) {
            if (data[i] != '/' && name.size() < 255) name.push_back(static_cast<char>(data[i]));
            ++i;
        }
        ++i;  // the separator
        if (name.empty() || name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0) continue;  // made already
        bool ordinary = false;
        switch (kind % 6) {
            case 0:
            case 1: {
                FILE* f = std::fopen(path.c_str(), "w");
                if (f == nullptr) continue;
                std::fclose(f);
                ordinary = true;
                break;
            }
            case 2:
                mkdir(path.c_str(), 0755);
                break;
            case 3:
                mkfifo(path.c_str(), 0644);
                break;
            case 4:
                ordinary = symlink(target.c_str(), path.c_str()) == 0;
                break;
            case 5:
                (void)symlink("no-such-file", path.c_str());
                break;
        }
        if (ordinary && name[0] != '.') expected.insert(name);
    }

    char previous[4096];
    FUZZ_CHECK(getcwd(previous, sizeof previous) != nullptr, "getcwd");
    FUZZ_CHECK(chdir(folder.c_str()) == 0, "chdir");
    static HeadlessHost host;
    int exitCode = RunPiece(host, [&] {
        ScanDirectory();
        const std::size_t listable = expected.size() < NameTableRoom ? expected.size() : NameTableRoom;
        FUZZ_CHECK(NameCount == listable, "%u names listed of %zu", NameCount, expected.size());
        std::set<std::string> listed;
        for (std::uint16_t k = 1; k <= NameCount; ++k) {
            const Text entry = NameText(NameTable[k]);
            std::string name = AsString(entry);
            FUZZ_CHECK(expected.count(name) == 1, "entry %u '%s' is not an ordinary file", k, name.c_str());
            FUZZ_CHECK(listed.insert(name).second, "entry %u '%s' listed twice", k, name.c_str());

            Text glyphs = Cp437FromUtf8(entry);
            Text cell = GridCellName(entry);
            FUZZ_CHECK(glyphs.length >= 1 && glyphs.length <= entry.length, "%u glyphs from %u bytes",
                       glyphs.length, entry.length);
            if (IsAscii(name)) FUZZ_CHECK(AsString(glyphs) == name, "ASCII name '%s' changed", name.c_str());
            if (glyphs.length <= CellGlyphs) {
                FUZZ_CHECK(TextsEqual(cell, glyphs), "'%s' shown cut", name.c_str());
            } else {
                FUZZ_CHECK(cell.length == CellGlyphs && cell.chars[CellGlyphs - 1] == '~' &&
                               std::memcmp(cell.chars, glyphs.chars, CellGlyphs - 1) == 0,
                           "'%s' cut wrongly", name.c_str());
            }
        }

        SetMode13h();
        const int cells = NameCount < GridCells ? NameCount : GridCells;
        for (int k = 0; k < cells; ++k) {
            int column = k / GridRows, row = k % GridRows;
            HighlightCell(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row));
            CheckBox(column, row, true);
            UnhighlightCell(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row));
            CheckBox(column, row, false);
        }
        const Machine& m = CurrentMachine();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (LinearPixel(m, x, y) != 0)
                    FUZZ_CHECK(InSomeBox(x, y, cells), "pixel %d,%d outside every cell", x, y);
    });
    FUZZ_CHECK(chdir(previous) == 0, "chdir back");
    FUZZ_CHECK(exitCode == 0, "the scan ended the program with %d", exitCode);
    return 0;
}
