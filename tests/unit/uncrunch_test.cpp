/*
 * Runs UncrunchScreen over a table of short byte streams and compares the whole memory afterwards,
 * not just the cells a stream should write. Each case lists its expected cells as runs, which are
 * laid over a second copy of the same prefilled screen. A cell that was missed, written by mistake
 * or written past the screen's end therefore shows as a differing byte.
 */
#include "program/shell/uncrunch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// 25 rows of 80 cells, two bytes each: the character, then its attribute.
constexpr int kScreenBytes = 4000;
constexpr int kGuardBytes = 1024;  // memory after the screen that must stay untouched

struct CellRun {
    int cell;  // first cell, counted from the top left (row * 80 + column)
    int count;
    std::uint8_t character;
    std::uint8_t attribute;
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::vector<CellRun> written;           // every cell the decoding must change
    // Optional rather than 0 by default, since a length of 0 is a case of its own.
    std::optional<std::uint16_t> length{};  // when shorter than the data
};

using Memory = std::array<std::uint8_t, kScreenBytes + kGuardBytes>;

// A screen of blanks in light grey (as the text mode leaves it) followed by
// guard bytes of a value no decoding writes.
Memory Prefilled() {
    // Starts uninitialised; the two loops below together set every byte of it.
    Memory memory;
    for (int i = 0; i < kScreenBytes; i += 2) {
        memory[i] = 32;
        memory[i + 1] = 7;
    }
    for (int i = kScreenBytes; i < kScreenBytes + kGuardBytes; ++i) memory[i] = 0xA5;
    return memory;
}

std::vector<std::uint8_t> Repeat(std::uint8_t byte, int count) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(count), byte);
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> head, const std::vector<std::uint8_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// `runs` runs of 256 copies of `character` each.
std::vector<std::uint8_t> CharacterRuns(int runs, std::uint8_t character) {
    std::vector<std::uint8_t> data;
    // The count byte is one less than the run's length, so 255 stands for 256 copies.
    for (int i = 0; i < runs; ++i) data.insert(data.end(), {26, 255, character});
    return data;
}

TEST(UncrunchScreen, DecodesEachOpcodeAsTheFormatDefines) {
    // The attribute is built up across opcodes: 0 to 15 set its low four bits, 16 to 23 the
    // background, and 27 flips 0x80. So 27, 9, 21 gives 0x80 + 0x50 + 9 = 0xD9, and a following 16
    // clears only the background, leaving 0x89. Rows are counted apart from the write position: 90
    // blanks from cell 0 run on to cell 89, yet the row break after them goes to cell 80, where
    // 'x' replaces a blank and cells 81 to 89 stay.
    const std::vector<Case> cases = {
        {"empty data", {}, {}},
        {"length 0 reads nothing", {'A', 'B'}, {}, 0},
        {"only the given length is read", {'A', 'B'}, {{0, 1, 'A', 0x00}}, 1},
        {"characters before any colour are black on black",
         {'H', 'i'},
         {{0, 1, 'H', 0x00}, {1, 1, 'i', 0x00}}},
        {"foreground then background", {4, 17, 'x'}, {{0, 1, 'x', 0x14}}},
        {"foreground replaces only the low four bits",
         {16 + 3, 12, 'a', 2, 'b'},
         {{0, 1, 'a', 0x3C}, {1, 1, 'b', 0x32}}},
        {"background keeps foreground and blink",
         {27, 9, 16 + 5, 'c', 16, 'd'},
         {{0, 1, 'c', 0xD9}, {1, 1, 'd', 0x89}}},
        {"blink toggles", {27, 'a', 27, 'b'}, {{0, 1, 'a', 0x80}, {1, 1, 'b', 0x00}}},
        {"blank run of count 255 gives 256 cells",
         {7, 25, 255, 'z'},
         {{0, 256, 32, 0x07}, {256, 1, 'z', 0x07}}},
        {"blank run of count 0 gives one cell", {16 + 1, 25, 0, 'q'}, {{0, 1, 32, 0x10}, {1, 1, 'q', 0x10}}},
        {"character run of count 0 gives one cell",
         {26, 0, 'Q', 'R'},
         {{0, 1, 'Q', 0x00}, {1, 1, 'R', 0x00}}},
        {"character run of count 255 gives 256 cells", {14, 26, 255, 219}, {{0, 256, 219, 0x0E}}},
        {"run operands are data, not opcodes", {26, 24, 24, 25, 24}, {{0, 25, 24, 0x00}, {25, 25, 32, 0x00}}},
        {"28 to 31 are consumed without effect",
         {'a', 28, 29, 30, 31, 'b'},
         {{0, 1, 'a', 0}, {1, 1, 'b', 0}}},
        {"a row break moves to the next line start",
         {'a', 24, 'b', 24, 24, 'c'},
         {{0, 1, 'a', 0}, {80, 1, 'b', 0}, {240, 1, 'c', 0}}},
        {"a run crossing the row end goes on in the next row",
         {10, 25, 77, 26, 4, '#'},
         {{0, 78, 32, 0x0A}, {78, 5, '#', 0x0A}}},
        {"a row break after exactly 80 cells lands on the next row",
         {25, 79, 24, 'x'},
         {{0, 80, 32, 0x00}, {80, 1, 'x', 0x00}}},
        {"a row break counts from the line start, not the write position",
         {25, 89, 24, 'x'},
         {{0, 80, 32, 0x00}, {80, 1, 'x', 0x00}, {81, 9, 32, 0x00}}},
        {"the attribute persists across rows",
         {14, 16 + 4, 'a', 24, 'b'},
         {{0, 1, 'a', 0x4E}, {80, 1, 'b', 0x4E}}},
        {"blank run without its count ends the data", {7, 'a', 25}, {{0, 1, 'a', 0x07}}},
        {"character run without its character ends the data", {'a', 26, 3}, {{0, 1, 'a', 0}}},
        {"character run without operands ends the data", {'a', 26}, {{0, 1, 'a', 0}}},
        {"operands beyond the length are not read", {'a', 25, 200}, {{0, 1, 'a', 0}}, 2},
        {"a run past the screen's end is cut there", Join(Repeat(24, 24), {25, 255}), {{1920, 80, 32, 0x00}}},
        {"cells below the last row are dropped", Join(Repeat(24, 25), {'x', 26, 255, 'y'}), {}},
        {"row breaks far past the screen write nothing", Join(Repeat(24, 400), {'x'}), {}},
        {"runs that fill the screen and more", Join({15}, CharacterRuns(9, 'x')), {{0, 2000, 'x', 0x0F}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory memory = Prefilled();
        Memory expected = Prefilled();
        // Cell n takes bytes 2n and 2n + 1; what no run covers keeps its prefilled value and must
        // come back unchanged.
        for (const CellRun& run : c.written)
            for (int cell = run.cell; cell < run.cell + run.count; ++cell) {
                expected[2 * cell] = run.character;
                expected[2 * cell + 1] = run.attribute;
            }
        // A shorter length cuts the stream even between an opcode and its operand: 'a', 25, 200
        // with length 2 writes only the 'a'.
        const std::uint16_t length = c.length ? *c.length : static_cast<std::uint16_t>(c.data.size());
        UncrunchScreen(c.data.data(), memory.data(), length);
        // Goes on through the guard bytes, so a write just past cell 1999 fails too. The first
        // difference ends the whole test, with the trace above naming the case.
        for (int i = 0; i < kScreenBytes + kGuardBytes; ++i)
            ASSERT_EQ(memory[i], expected[i]) << "byte " << i << " (cell " << i / 2 << ")";
    }
}

}  // namespace
