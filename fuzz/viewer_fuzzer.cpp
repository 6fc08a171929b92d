// The viewer's path from file bytes to pixels on the headless machine: the
// bytes are written to a file, LoadFileBuffer reads it, InterpretAnsiBuffer
// walks it with RenderCell drawing every cell, and one fade step programs the
// colours. Input: one byte choosing the view mode, then the file (up to
// 70,000 bytes, so files past the buffer's 65,534 are cut).
//
// The harness is linked with --wrap on RenderCell, PutPlanarPixel and
// SetDrawPage, so it sees every cell the walk hands over, every pixel drawn
// and every page change, and checks them against the rules:
//   - the walk ends, on EndOffset, and hands over each file byte at most once;
//   - each cell handed over lies on the current page (Row within the page's
//     rows, page 1-4, pages taken in turn) and RenderCell advances the
//     cursor by exactly one cell after its entry wrap;
//   - each cell is handed over at the position a separate reading of the
//     escape rules gives, with the cursor choices of the viewer: moves that
//     would take Row or Column below 0 stop at 0, everything else is 16-bit
//     arithmetic as written;
//   - each pixel lies on the cell's own line (x within the view's columns,
//     y the cell's row) and lands in the one plane and window offset the
//     planar addressing gives;
//   - the shade table never exceeds 253 entries nor holds one colour twice;
//   - shade pixels use indices 17-253, never 0-16, 254 or 255, and after the
//     fade each one shows its mix, or for entries from 238 on the nearest of
//     entries 1-237; the fade leaves DAC entries 254 and 255 alone;
//   - other pixels use the pen's colours 0-15.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hosts/headless/headless_host.h"
#include "platform/pc.h"
#include "program/vga/linear_mode.h"
#include "program/vga/planar_mode.h"
#include "program/vga/working_palette.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_file.h"
#include "program/viewer/view_mode.h"
#include "tests/support/program_piece.h"

extern "C" void __real__Z10RenderCellh(std::uint8_t code);
extern "C" void __real__Z14PutPlanarPixelthh(std::uint16_t x, std::uint8_t y, std::uint8_t color);
extern "C" void __real__Z11SetDrawPageh(std::uint8_t page);

namespace {

constexpr std::uint8_t Sentinel = 0x2A;

// The cells of a walk as the escape rules place them, worked out from the
// bytes alone: position before RenderCell's entry wrap, and page.
struct PlacedCell {
    std::uint16_t column;
    std::uint16_t row;
    std::uint8_t page;
};

// A cursor move that stops at 0 instead of wrapping below it.
std::uint16_t Moved(std::uint16_t value, std::int32_t delta) {
    std::int32_t moved = static_cast<std::int32_t>(value) + delta;
    return static_cast<std::uint16_t>(moved < 0 ? 0 : moved);
}

std::vector<PlacedCell> PlaceCells(const std::uint8_t* bytes, std::size_t count, bool small) {
    std::vector<PlacedCell> cells;
    const std::size_t end = count + 1;  // file bytes at offsets 1 to count
    auto at = [&](std::size_t offset) -> int { return offset >= 1 && offset < end ? bytes[offset - 1] : -1; };
    const std::uint16_t lastRow = small ? 199 : 49;
    std::uint16_t row = 0, column = 0, savedRow = 0, savedColumn = 0;
    std::uint8_t page = 1;
    std::vector<std::string> params;  // kept across an h sequence, as the walk does
    std::size_t w = 0;
    do {
        ++w;
        while (at(w) == 13 && at(w + 1) == 10) {
            column = 0;
            ++row;
            w += 2;
        }
        if (row > lastRow) {
            page = static_cast<std::uint8_t>(page % 4 + 1);
            row = 0;
        }
        if (at(w) == 27 && at(w + 1) == '[') {
            std::string stored;  // at most 255 bytes of the sequence are kept
            char final = 0;
            for (;;) {
                ++w;
                if (w >= end) return cells;
                final = static_cast<char>(bytes[w - 1]);
                if (stored.size() < 255) stored.push_back(final);
                if (std::strchr("usmhHJABCD", final) != nullptr && final != 0) break;
            }
            std::string text = stored.substr(1, stored.size() - 2);
            if (text.empty()) {
                params.clear();
            } else if (final != 'h') {
                params.clear();
                std::size_t start = 0;
                for (;;) {
                    std::size_t semicolon = text.find(';', start);
                    if (params.size() < 20) params.push_back(text.substr(start, semicolon - start));
                    if (semicolon == std::string::npos) break;
                    start = semicolon + 1;
                }
            }
            auto number = [&](std::size_t i) {
                Text param;  // byte by byte: a parameter may hold NUL bytes
                for (char ch : params[i]) AppendChar(param, ch);
                return ParamNumber(param);
            };
            auto firstOr1 = [&]() -> std::int32_t { return params.empty() ? 1 : number(0); };
            switch (final) {
                case 'J':
                    row = column = 0;
                    break;
                case 's':
                    savedRow = row, savedColumn = column;
                    break;
                case 'u':
                    row = savedRow, column = savedColumn;
                    break;
                case 'A':
                    row = Moved(row, -firstOr1());
                    break;
                case 'B':
                    row = Moved(row, firstOr1());
                    break;
                case 'C':
                    if (params.empty()) {
                        ++column;
                        break;
                    }
                    column = Moved(column, number(0));
                    while (column > 79) column = static_cast<std::uint16_t>(column - 79), ++row;
                    break;
                case 'D':
                    if (params.empty()) {
                        column = Moved(column, -1);
                        break;
                    }
                    if (number(0) == 255) column = 255;
                    column = Moved(column, -static_cast<std::int32_t>(number(0)));
                    while (column > 79)
                        column = static_cast<std::uint16_t>(column - 79), row = Moved(row, -1);
                    break;
                case 'H': {
                    std::int32_t r = params.size() >= 1 ? number(0) : 1;
                    std::int32_t c = params.size() >= 2 ? number(1) : 1;
                    row = static_cast<std::uint16_t>((r < 1 ? 1 : r) - 1);
                    column = static_cast<std::uint16_t>((c < 1 ? 1 : c) - 1);
                    break;
                }
                default:
                    break;
            }
        } else if (w < end) {
            cells.push_back({column, row, page});
            while (column > 79) column = static_cast<std::uint16_t>(column - 80), ++row;
            if (++column == 80) column = 0, ++row;
        }
    } while (w != end);
    return cells;
}

struct Watch {
    bool walking = false;
    bool small = false;
    std::uint16_t lastRow = 0;
    std::uint8_t page = 1;
    std::uint32_t cellsHandedOver = 0;
    // The cell being drawn.
    bool inCell = false;
    bool shade = false;
    std::uint16_t column = 0;  // after the entry wrap
    std::uint16_t row = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    DacColor mix{};
    int pixels = 0;
    // Where each cell must be handed over.
    std::vector<PlacedCell> placed;
    // Shade pixels seen: colour index << 24 | mix.
    std::set<std::uint32_t> shadePixels;
};

Watch watch;

std::uint32_t Pack(const DacColor& c) {
    return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 | c.blue;
}

int Distance(const DacColor& a, const DacColor& b) {
    int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
}

void CheckShadeTable() {
    FUZZ_CHECK(ShadeColorTable.Count <= ShadeColorTableSize, "count %u", ShadeColorTable.Count);
    static std::uint8_t seen[64 * 64 * 64 / 8];
    std::memset(seen, 0, sizeof seen);
    for (std::uint16_t e = 1; e <= ShadeColorTable.Count; ++e) {
        const DacColor& c = WorkingPalette[e];
        FUZZ_CHECK(c.red <= 63 && c.green <= 63 && c.blue <= 63, "entry %u out of range", e);
        std::uint32_t key = static_cast<std::uint32_t>(c.red) << 12 | c.green << 6 | c.blue;
        FUZZ_CHECK(!(seen[key / 8] & (1u << (key % 8))), "entry %u repeats the colour %u,%u,%u", e, c.red,
                   c.green, c.blue);
        seen[key / 8] = static_cast<std::uint8_t>(seen[key / 8] | (1u << (key % 8)));
    }
}

}  // namespace

extern "C" void __wrap__Z11SetDrawPageh(std::uint8_t page) {
    if (watch.walking) {
        FUZZ_CHECK(page == watch.page % 4 + 1, "page %u after page %u", page, watch.page);
        FUZZ_CHECK(page == AnsiWalk.PageNumber, "page %u, walk on %u", page, AnsiWalk.PageNumber);
        FUZZ_CHECK(CellCursor.Row == 0, "a new page starts at row %u", CellCursor.Row);
        watch.page = page;
    }
    __real__Z11SetDrawPageh(page);
}

extern "C" void __wrap__Z10RenderCellh(std::uint8_t code) {
    FUZZ_CHECK(watch.walking, "a cell outside the walk");
    ++watch.cellsHandedOver;
    FUZZ_CHECK(watch.cellsHandedOver < FileBuffer.EndOffset, "%u cells from %u bytes", watch.cellsHandedOver,
               FileBuffer.EndOffset - 1);
    FUZZ_CHECK(AnsiWalk.WalkOffset >= 1 && AnsiWalk.WalkOffset < FileBuffer.EndOffset, "cell from offset %u",
               AnsiWalk.WalkOffset);
    FUZZ_CHECK(code == ReadBufferByte(AnsiWalk.WalkOffset), "cell %u is not the byte at %u", code,
               AnsiWalk.WalkOffset);
    // The page rule ran before this byte: the cell lies on the current page.
    FUZZ_CHECK(CellCursor.Row <= watch.lastRow, "cell handed over at row %u", CellCursor.Row);
    FUZZ_CHECK(AnsiWalk.PageNumber == watch.page, "walk on page %u, drawing on %u", AnsiWalk.PageNumber,
               watch.page);
    FUZZ_CHECK(watch.cellsHandedOver <= watch.placed.size(), "more cells than the rules place");
    const PlacedCell& expected = watch.placed[watch.cellsHandedOver - 1];
    FUZZ_CHECK(
        CellCursor.Column == expected.column && CellCursor.Row == expected.row && watch.page == expected.page,
        "cell %u (offset %u) handed over at %u,%u page %u; the rules place it at %u,%u page %u",
        watch.cellsHandedOver, AnsiWalk.WalkOffset, CellCursor.Column, CellCursor.Row, watch.page,
        expected.column, expected.row, expected.page);
    FUZZ_CHECK(PenState.Foreground <= 7 && (PenState.Bright == 0 || PenState.Bright == 8) &&
                   PenState.Background <= 7,
               "pen %u+%u on %u", PenState.Foreground, PenState.Bright, PenState.Background);

    watch.inCell = true;
    watch.column = static_cast<std::uint16_t>(CellCursor.Column % 80);
    watch.row = static_cast<std::uint16_t>(CellCursor.Row + CellCursor.Column / 80);
    watch.foreground = static_cast<std::uint8_t>(PenState.Foreground + PenState.Bright);
    watch.background = static_cast<std::uint8_t>(PenState.Background);
    watch.shade = code >= 176 && code <= 178;
    if (watch.shade) watch.mix = MixShade(code, watch.foreground, watch.background);
    watch.pixels = 0;

    __real__Z10RenderCellh(code);

    watch.inCell = false;
    int expectedPixels = watch.small                                                  ? 1
                         : (!watch.shade && (code == 10 || code == 13 || code == 26)) ? 0
                                                                                      : 16;
    FUZZ_CHECK(watch.pixels == expectedPixels, "code %u drew %d pixels", code, watch.pixels);
    std::uint16_t nextColumn = static_cast<std::uint16_t>(watch.column + 1);
    std::uint16_t nextRow = watch.row;
    if (nextColumn == 80) {
        nextColumn = 0;
        ++nextRow;
    }
    FUZZ_CHECK(CellCursor.Column == nextColumn && CellCursor.Row == nextRow,
               "cell at %u,%u left the cursor at %u,%u", watch.column, watch.row, CellCursor.Column,
               CellCursor.Row);
    if (watch.shade) {
        FUZZ_CHECK(ShadeColorTable.Count <= ShadeColorTableSize, "count %u", ShadeColorTable.Count);
        // The entry just used or added must be the only one of its colour.
        int holding = 0;
        for (std::uint16_t e = 1; e <= ShadeColorTable.Count; ++e)
            if (Pack(WorkingPalette[e]) == Pack(watch.mix)) ++holding;
        FUZZ_CHECK(holding == 1, "%d entries hold the mix", holding);
    }
}

extern "C" void __wrap__Z14PutPlanarPixelthh(std::uint16_t x, std::uint8_t y, std::uint8_t color) {
    if (watch.walking) {
        FUZZ_CHECK(watch.inCell, "a pixel drawn outside RenderCell");
        ++watch.pixels;
        if (watch.small) {
            FUZZ_CHECK(x == 119 + watch.column, "small cell at column %u drawn at x %u", watch.column, x);
            FUZZ_CHECK(y == static_cast<std::uint8_t>(watch.row), "small cell at row %u drawn at y %u",
                       watch.row, y);
        } else {
            FUZZ_CHECK(x < 320 && x / 4 == watch.column, "cell at column %u drawn at x %u", watch.column, x);
            FUZZ_CHECK(static_cast<std::uint8_t>(y - 4 * watch.row) < 4, "cell at row %u drawn at y %u",
                       watch.row, y);
        }
        if (watch.shade) {
            FUZZ_CHECK(color >= 17 && color <= 253, "shade pixel in colour %u", color);
            watch.shadePixels.insert(static_cast<std::uint32_t>(color) << 24 | Pack(watch.mix));
        } else {
            FUZZ_CHECK(color == watch.foreground || color == watch.background, "pixel in %u, pen %u on %u",
                       color, watch.foreground, watch.background);
        }
    }
    __real__Z14PutPlanarPixelthh(x, y, color);
    if (watch.walking) {
        const VgaState& vga = CurrentMachine().vga;
        std::uint16_t offset = static_cast<std::uint16_t>(Planar.DrawOffset + 80 * y + x / 4);
        FUZZ_CHECK(vga.sequencer[2] == (1u << (x & 3)), "map mask %02x for x %u", vga.sequencer[2], x);
        FUZZ_CHECK(vga.planes[x & 3][offset] == color, "pixel %u,%u not at plane %u offset %u", x, y, x & 3,
                   offset);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70001) return -1;
    static const char* const Modes[4] = {"small", "normal", "", "Small"};
    const char* mode = Modes[data[0] & 3];
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    static const std::string path = fuzz::ScratchFolder() + "/art.ans";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0, "cannot write %s", path.c_str());
    for (std::size_t done = 0; done < length;) {
        ssize_t n = write(fd, bytes + done, length - done);
        FUZZ_CHECK(n > 0, "short write");
        done += static_cast<std::size_t>(n);
    }
    close(fd);

    static HeadlessHost host;
    watch = Watch{};
    int exitCode = RunPiece(host, [&] {
        AllocateFileBuffer();
        SetMode13h();
        InitPlanarState();
        // EnterPlanarMode's register writes without its pass over the window:
        // the mode set has just cleared video memory, and that pass would
        // take most of the time of a short input.
        PortOutWord(0x3C4, 0x0604);
        PortOutWord(0x3D4, 0xE317);
        PortOutWord(0x3D4, 0x0014);
        PortOutWord(0x3C4, 0x0F02);
        SetDrawPage(1);
        ViewMode = TextOf(mode);
        LoadFileBuffer(TextOf(path.c_str()));
        const std::size_t kept = length < FileBufferCapacity ? length : FileBufferCapacity;
        FUZZ_CHECK(FileBuffer.EndOffset == kept + 1, "EndOffset %u for %zu bytes", FileBuffer.EndOffset,
                   length);
        for (std::size_t i = 0; i < kept; ++i)
            FUZZ_CHECK(ReadBufferByte(static_cast<std::uint16_t>(i + 1)) == bytes[i], "byte %zu differs",
                       i + 1);

        watch.small = IsSmallView(ViewMode);
        watch.lastRow = watch.small ? 199 : 49;
        watch.placed = PlaceCells(bytes, kept, watch.small);
        watch.walking = true;
        InterpretAnsiBuffer(ViewMode);
        watch.walking = false;
        FUZZ_CHECK(watch.cellsHandedOver == watch.placed.size(), "%u cells handed over, the rules place %zu",
                   watch.cellsHandedOver, watch.placed.size());
        FUZZ_CHECK(AnsiWalk.WalkOffset == FileBuffer.EndOffset, "walk ended at %u of %u", AnsiWalk.WalkOffset,
                   FileBuffer.EndOffset);
        CheckShadeTable();

        // One fade step at level 0: every colour at its target.
        for (int i = 16; i < 256; ++i)
            SetDacColor(static_cast<std::uint8_t>(i), Sentinel, Sentinel, Sentinel);
        SetViewColors(0);
        const VgaState& vga = CurrentMachine().vga;
        for (int i : {254, 255})
            FUZZ_CHECK(vga.dac[i][0] == Sentinel && vga.dac[i][1] == Sentinel && vga.dac[i][2] == Sentinel,
                       "the fade wrote DAC entry %d", i);
        const std::uint16_t ownEntries = ShadeColorTable.Count < ShadeEntriesWithOwnIndex
                                             ? ShadeColorTable.Count
                                             : ShadeEntriesWithOwnIndex;
        for (std::uint32_t seen : watch.shadePixels) {
            std::uint8_t index = static_cast<std::uint8_t>(seen >> 24);
            DacColor mix{static_cast<std::uint8_t>(seen >> 16), static_cast<std::uint8_t>(seen >> 8),
                         static_cast<std::uint8_t>(seen)};
            std::uint16_t entry = static_cast<std::uint16_t>(index - 16);
            FUZZ_CHECK(entry >= 1 && entry <= ownEntries, "shade pixel in %u with %u entries of their own",
                       index, ownEntries);
            DacColor shown{vga.dac[index][0], vga.dac[index][1], vga.dac[index][2]};
            FUZZ_CHECK(Pack(shown) == Pack(WorkingPalette[entry]), "DAC %u is not entry %u", index, entry);
            bool held = false;
            for (std::uint16_t e = 1; e <= ownEntries; ++e) held |= Pack(WorkingPalette[e]) == Pack(mix);
            if (held) {
                FUZZ_CHECK(Pack(shown) == Pack(mix), "a mix of entries 1-237 shown as another colour in %u",
                           index);
            } else {
                for (std::uint16_t e = 1; e <= ownEntries; ++e)
                    FUZZ_CHECK(Distance(WorkingPalette[e], mix) >= Distance(shown, mix),
                               "entry %u is nearer to the mix than the index %u shown", e, index);
            }
        }
    });
    FUZZ_CHECK(exitCode == 0, "the walk ended the program with %d: %s", exitCode, host.console().c_str());
    watch.walking = false;
    return 0;
}
