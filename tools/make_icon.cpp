// Draws the program's icon, desktop/tessarin.svg: a 16 x 16 picture of
// square pixels in the viewer's text colours, a block letter T whose colour
// runs from light cyan down to blue through shade mixes, with its shadow and
// a few stars around it.
//
//   make_icon FILE.svg
#include <cstdio>
#include <string>

#include "art_tool.h"
#include "program/art/text_colors.h"

namespace {

constexpr int Size = 16;

// One character a pixel: '.' is the black ground, a hex digit a text colour,
// and w, h and q are shade mixes of light cyan over light blue (three
// quarters, a half and a quarter cyan).
// clang-format off
constexpr const char* Picture[Size] = {
    "..............f.",
    "............7...",
    "................",
    "..bbbbbbbbbbbb..",
    "..wwwwwwwwwwww8.",
    "..hhhhhhhhhhhh8.",
    "...888qqqq88888.",
    "......qqqq8.....",
    "......99998.....",
    "......99998.7...",
    "......11118.....",
    "......11118.....",
    "..7...11118..f..",
    "......11118.....",
    ".......8888.....",
    "................",
};
// clang-format on

struct Rgb {
    int red, green, blue;  // 0-255
};

Rgb TextColor(int index) {
    const DacColor& c = TextColorTable[index];
    auto to8 = [](int v) { return (v * 255 + 31) / 63; };
    return {to8(c.red), to8(c.green), to8(c.blue)};
}

Rgb Mix(Rgb top, Rgb under, int quarters) {
    auto mix = [quarters](int a, int b) { return (a * quarters + b * (4 - quarters) + 2) / 4; };
    return {mix(top.red, under.red), mix(top.green, under.green), mix(top.blue, under.blue)};
}

Rgb ColorOf(char pixel) {
    const Rgb cyan = TextColor(11);
    const Rgb blue = TextColor(9);
    switch (pixel) {
        case 'w':
            return Mix(cyan, blue, 3);
        case 'h':
            return Mix(cyan, blue, 2);
        case 'q':
            return Mix(cyan, blue, 1);
        default:
            break;
    }
    int index = pixel >= 'a' ? pixel - 'a' + 10 : pixel - '0';
    if (index < 0 || index > 15) art_tool::Fail(std::string("unknown pixel ") + pixel);
    return TextColor(index);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) art_tool::Fail("usage: make_icon FILE.svg");
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- The TESSARIN icon, written by tools/make_icon.cpp. -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\" "
        "shape-rendering=\"crispEdges\">\n"
        "<title>TESSARIN</title>\n"
        "<rect width=\"16\" height=\"16\" fill=\"#000000\"/>\n";
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size;) {
            char pixel = Picture[y][x];
            int run = 1;
            while (x + run < Size && Picture[y][x + run] == pixel) ++run;
            if (pixel != '.') {
                Rgb c = ColorOf(pixel);
                char rect[128];
                std::snprintf(rect, sizeof rect,
                              "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n",
                              x, y, run, c.red, c.green, c.blue);
                svg += rect;
            }
            x += run;
        }
    }
    svg += "</svg>\n";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) art_tool::Fail(std::string("cannot write ") + argv[1]);
    bool written = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
    if (std::fclose(out) != 0 || !written) art_tool::Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
