// Helpers of the selector tests: a machine and a scratch folder to run the
// selector in, and
// the selector screen as it must look, composed from the art tables and the
// grid layout without the selector's own drawing code.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/machine.h"
#include "program/art/backdrop.h"
#include "program/art/caption_font.h"
#include "program/art/glyph_atlas.h"
#include "program/vga/linear_mode.h"
#include "tests/support/program_piece.h"
#include "tests/support/scratch_folder.h"

namespace selector_test {

using ::ScratchFolder;

// Runs body on a fresh machine in mode 13h with a black screen.
inline void OnSelectorMachine(const std::function<void()>& body) {
    HeadlessHost host;
    int code = RunPiece(host, [&] {
        SetMode13h();
        body();
    });
    EXPECT_EQ(code, 0);
}

using Screen = std::vector<std::vector<std::uint8_t>>;  // [y][x]

inline Screen ScreenOf(const Machine& machine) {
    static std::uint8_t indices[200][320];
    ScanOut(machine, indices);
    Screen screen(200, std::vector<std::uint8_t>(320));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y][x] = indices[y][x];
    return screen;
}

// The selector screen for grid cells showing these glyph strings (code page
// 437 bytes, in grid order) with cell (column, row) highlighted.
inline Screen ExpectedSelectorScreen(const std::vector<std::string>& cells, int column, int row) {
    Screen screen(200, std::vector<std::uint8_t>(320, 0));
    for (int r = 0; r < 194; ++r)
        for (int c = 1; c <= 37; ++c) {
            std::uint8_t v = BackdropCell(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r));
            if (v != 0) screen[r + 3][c + 5] = static_cast<std::uint8_t>(v - 15);
        }
    struct Line {
        int x, y;
        const char* text;
    };
    const Line lines[] = {{80, 4, "- TESSARIN -"},
                          {56, 166, "CURSOR TO SELECT"},
                          {72, 174, "SPACE - NORMAL"},
                          {72, 182, "ENTER - SHRINK"},
                          {51, 190, "PRESS ESC TO EXIT"}};
    for (const Line& line : lines) {
        int x = line.x;
        for (const char* p = line.text; *p != '\0'; ++p) {
            if (*p == ' ') {
                x += 10;
                continue;
            }
            int slot = *p == '-' ? 26 : *p - 'A';
            for (int gr = 1; gr <= 6; ++gr)
                for (int gc = 0; gc <= 13; ++gc) {
                    std::uint8_t v =
                        CaptionFontCell(static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(gr),
                                        static_cast<std::uint8_t>(gc));
                    if (v != 0) screen[line.y + gr][x + gc] = v == 2 ? 250 : 251;
                }
            x += 16;
        }
    }
    auto drawName = [&](const std::string& glyphs, int cellColumn, int cellRow, std::uint8_t ink) {
        int left = 57 + 50 * cellColumn;
        int top = 29 + 5 * cellRow;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            std::uint8_t code = static_cast<std::uint8_t>(glyphs[i]);
            if (code == 10 || code == 13 || code == 26) continue;
            for (int gr = 0; gr < 4; ++gr)
                for (int gk = 1; gk <= 4; ++gk)
                    screen[top + gr][left + 4 * static_cast<int>(i) + gk - 1] =
                        GlyphInk(code, static_cast<std::uint8_t>(gr), static_cast<std::uint8_t>(gk)) ? ink
                                                                                                     : 0;
        }
    };
    for (std::size_t k = 0; k < cells.size(); ++k)
        drawName(cells[k], static_cast<int>(k / 25), static_cast<int>(k % 25), 253);
    std::size_t selected = static_cast<std::size_t>(25 * column + row);
    if (selected < cells.size()) drawName(cells[selected], column, row, 250);
    for (int y = 29 + 5 * row; y <= 32 + 5 * row; ++y)
        for (int x = 57 + 50 * column; x <= 104 + 50 * column; ++x)
            if (screen[y][x] != 250) screen[y][x] = 252;
    return screen;
}

// Pixels where the screen differs from what is expected, as "(x, y) is a
// expected b", at most a few.
inline std::string ScreenDifferences(const Screen& actual, const Screen& expected) {
    std::string report;
    int shown = 0;
    int total = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (actual[y][x] != expected[y][x]) {
                ++total;
                if (shown++ < 8)
                    report += "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                              std::to_string(actual[y][x]) + " expected " + std::to_string(expected[y][x]) +
                              "; ";
            }
    if (total > 0) report += std::to_string(total) + " pixels differ";
    return report;
}

// Every pixel is the picture's, or a star on the picture's black.
inline void ExpectPictureWithStars(const Machine& m, const std::vector<std::string>& cells, int column,
                                   int row, int& starPixels) {
    Screen expected = ExpectedSelectorScreen(cells, column, row);
    Screen actual = ScreenOf(m);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (actual[y][x] == expected[y][x]) continue;
            ASSERT_EQ(expected[y][x], 0) << "picture pixel overwritten at " << x << ", " << y;
            ASSERT_TRUE(actual[y][x] >= 149 && actual[y][x] <= 249) << "at " << x << ", " << y;
            ++starPixels;
        }
}

}  // namespace selector_test
