// Draws the selector's backdrop picture: the letters T, S, R and N of
// TESSARIN stacked one above the other, shaded along the diagonal from light
// at their upper left to dark at their lower right, with a bevel that lights
// the edges facing the upper left and darkens those facing the lower right.
//
//   draw_backdrop <output backdrop.txt>
//
// The picture is 37 columns x 194 rows; '.' is transparent and '0'-'9', 'A'
// are the shades 16-25, 26.
#include <cmath>
#include <sstream>
#include <string>

#include "art_tool.h"

namespace {

constexpr int kColumns = 37;
constexpr int kRows = 194;
// Each letter is drawn in a box of kWidth x kHeight cells; box k starts at
// picture column kLeft + 1 and row kTop + kPitch * k.
constexpr int kWidth = 35;
constexpr int kHeight = 47;
constexpr int kLeft = 1;
constexpr int kTop = 1;
constexpr int kPitch = 48;
constexpr int kStroke = 9;  // thickness of bars and stems

bool Between(int value, int low, int high) { return value >= low && value < high; }

// Cuts a chamfer of `size` cells off the corner at (cornerU, cornerV).
bool Chamfered(int u, int v, int cornerU, int cornerV, int size) {
    return std::abs(u - cornerU) + std::abs(v - cornerV) < size;
}

// Distance across a stroke whose centre line runs from (u0, v0) to (u1, v1),
// measured along u, for the rows v0 to v1.
bool OnDiagonal(int u, int v, double u0, double v0, double u1, double v1, double halfWidth) {
    if (v < v0 || v > v1) return false;
    const double centre = u0 + (u1 - u0) * (v - v0) / (v1 - v0);
    return std::fabs(u - centre) <= halfWidth;
}

// Whether cell (u, v) of the letter box (u 0-34, v 0-46) is inked.
bool Inked(char letter, int u, int v) {
    if (!Between(u, 0, kWidth) || !Between(v, 0, kHeight)) return false;
    const int right = kWidth - 1, bottom = kHeight - 1;
    const int middleTop = (kHeight - kStroke) / 2;  // 19
    const int middleEnd = middleTop + kStroke;      // 28
    switch (letter) {
        case 'T':
            if (Chamfered(u, v, 0, 0, 4) || Chamfered(u, v, right, 0, 4)) return false;
            return v < kStroke || Between(u, 13, 13 + kStroke);
        case 'S': {
            if (Chamfered(u, v, 0, 0, 8) || Chamfered(u, v, right, bottom, 8) ||
                Chamfered(u, v, 0, middleEnd - 1, 6) || Chamfered(u, v, right, middleTop, 6))
                return false;
            const bool bars = v < kStroke || Between(v, middleTop, middleEnd) || v > bottom - kStroke;
            const bool upperLeft = u < kStroke && v < middleEnd;
            const bool lowerRight = u > right - kStroke && v >= middleTop;
            return bars || upperLeft || lowerRight;
        }
        case 'R': {
            if (Chamfered(u, v, right, 0, 8) || Chamfered(u, v, right, middleEnd - 1, 6)) return false;
            const bool stem = u < kStroke;
            const bool bowl =
                v < kStroke || Between(v, middleTop, middleEnd) || (u > right - kStroke && v < middleEnd);
            const bool leg = OnDiagonal(u, v, 15.0, middleEnd - 2, 29.0, bottom, 5.0);
            return stem || bowl || leg;
        }
        case 'N': {
            const bool stems = u < kStroke || u > right - kStroke;
            const bool diagonal = OnDiagonal(u, v, 4.0, 0.0, 30.0, bottom, 5.5);
            return stems || diagonal;
        }
        default:
            return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    art_tool::ExpectArgs(argc, argv, 1, "<output backdrop.txt>");
    const char letters[4] = {'T', 'S', 'R', 'N'};
    int picture[kRows][kColumns] = {};
    for (int k = 0; k < 4; ++k) {
        for (int v = 0; v < kHeight; ++v) {
            for (int u = 0; u < kWidth; ++u) {
                if (!Inked(letters[k], u, v)) continue;
                // Diagonal position 0 (upper left corner) to 1 (lower right corner).
                const double along = static_cast<double>(u + v) / (kWidth - 1 + kHeight - 1);
                int shade = 16 + static_cast<int>(std::lround(1.0 + along * 8.0));
                if (!Inked(letters[k], u - 1, v) || !Inked(letters[k], u, v - 1)) shade -= 1;
                if (!Inked(letters[k], u + 1, v) || !Inked(letters[k], u, v + 1)) shade += 1;
                picture[kTop + kPitch * k + v][kLeft + u] = shade;
            }
        }
    }

    std::ostringstream out;
    out << "# Backdrop of the file selector: the letters T, S, R and N of TESSARIN, one\n"
           "# above the other. 194 lines (rows 0-193) of 37 characters (columns 1-37).\n"
           "#   .        transparent (value 0)\n"
           "#   0 to 9   shades 16 to 25, drawn in palette 1 to 10 (light to dark)\n"
           "#   A        shade 26, drawn in palette 11 (darkest)\n"
           "# Drawn by tools/draw_backdrop; tools/make_backdrop turns it into\n"
           "# art/backdrop_table.cpp.\n";
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int value = picture[row][column];
            out << (value == 0 ? '.' : value == 26 ? 'A' : static_cast<char>('0' + value - 16));
        }
        out << '\n';
    }
    art_tool::WriteFile(argv[1], out.str());
    return 0;
}
