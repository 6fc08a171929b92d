// Draws the bundled demo art in demo/: ANSI files of code page 437 cells with
// colour sequences, 79 columns at most and CR LF line ends.
//
//   make_demo_art DIR          writes every piece into DIR
//   make_demo_art NAME FILE    writes one piece (COLORS, TALL or LOGO) to FILE
//
// COLORS.ANS  every text colour on every background, and every shade mix
//             (176, 177, 178) of every text colour over every background
// TALL.ANS    a night landscape of 150 rows, taller than one screen
// LOGO.ANS    the name in block letters with a shadow, in a frame
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "art_tool.h"

namespace {

// Draws each piece on a Canvas of coloured cells and turns the finished canvas into one string of
// ANSI bytes. The drawing functions work from back to front: a later Put replaces the cell beneath
// it, and some steps read back what earlier ones drew, so their order is part of the picture.
// Encode then walks the rows once, tracking the pen's colours to send only the changes. main finds
// the drawing functions through the Pieces table and writes their strings to files.
constexpr int Columns = 79;

constexpr std::uint8_t Space = ' ';
constexpr std::uint8_t LightShade = 176;
constexpr std::uint8_t MediumShade = 177;
constexpr std::uint8_t DarkShade = 178;
constexpr std::uint8_t FullBlock = 219;
constexpr std::uint8_t LowerHalf = 220;
constexpr std::uint8_t UpperHalf = 223;

// Brace lists throughout give code, foreground and background in this order. A default cell is a
// space on black, which Encode can drop at the end of a row.
struct Cell {
    std::uint8_t code = Space;
    std::uint8_t foreground = 7;  // 0-15
    std::uint8_t background = 0;  // 0-7
};

// A grid of fixed width, indexed by row and then column. It starts out as default cells, so
// whatever a piece leaves undrawn is blank.
struct Canvas {
    explicit Canvas(int rows) : cells(static_cast<std::size_t>(rows), std::vector<Cell>(Columns)) {}
    int rows() const { return static_cast<int>(cells.size()); }
    // Cells outside the grid are ignored, so shapes may hang over an edge: a tree at column 0
    // loses its left half.
    void Put(int row, int column, Cell cell) {
        if (row >= 0 && row < rows() && column >= 0 && column < Columns)
            cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
    }
    // Puts one cell for each byte, so text is code page 437 and does not wrap. Spaces are written
    // too and replace what was there.
    void Write(int row, int column, const std::string& text, std::uint8_t foreground,
               std::uint8_t background) {
        for (std::size_t i = 0; i < text.size(); ++i)
            Put(row, column + static_cast<int>(i),
                {static_cast<std::uint8_t>(text[i]), foreground, background});
    }
    // Unlike Put this has no range check; callers must pass a row and column inside the grid.
    Cell At(int row, int column) const {
        return cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    std::vector<std::vector<Cell>> cells;
};

// PC colour numbers to the digit of the 3x and 4x codes.
constexpr int AnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The cells as ANSI: the pen starts reset, colours change only where they
// must (a reset whenever brightness goes off, since only 0 clears it), blank
// cells at the end of a row are left out, every row ends in CR LF.
std::string Encode(const Canvas& canvas) {
    std::string out = "\x1b[0m";
    // These mirror the pen after the reset above, light grey on black, and must be updated with
    // every colour sequence sent.
    int foreground = 7;
    int background = 0;
    for (int row = 0; row < canvas.rows(); ++row) {
        int end = Columns;
        while (end > 0) {
            Cell last = canvas.At(row, end - 1);
            // The text colour does not matter here, but a space on a coloured background is
            // visible and has to stay. A wholly blank row ends with end at 0 and yields just CR
            // LF.
            if (last.code != Space || last.background != 0) break;
            --end;
        }
        for (int column = 0; column < end; ++column) {
            Cell cell = canvas.At(row, column);
            bool blank = cell.code == Space;
            int wantForeground = blank ? foreground : cell.foreground;  // a space shows no ink
            if (wantForeground != foreground || cell.background != background) {
                std::vector<std::string> codes;
                bool reset = foreground >= 8 && wantForeground < 8;
                if (reset) {
                    // The 0 must come first, as codes apply from left to right. It also clears the
                    // background, so that is sent again if needed: from 12 on 1 to 4 on 1 the
                    // sequence is 0;31;44.
                    codes.push_back("0");
                    foreground = 7;
                    background = 0;
                }
                // Brightness is a code of its own and the low three bits pick the digit, so going
                // from 4 to 12 sends just 1.
                if (wantForeground >= 8 && foreground < 8) codes.push_back("1");
                if ((wantForeground & 7) != (foreground & 7) || (reset && wantForeground != 7))
                    codes.push_back(std::to_string(30 + AnsiDigit[wantForeground & 7]));
                if (cell.background != background)
                    codes.push_back(std::to_string(40 + AnsiDigit[cell.background]));
                if (!codes.empty()) {
                    out += "\x1b[";
                    for (std::size_t i = 0; i < codes.size(); ++i) out += (i ? ";" : "") + codes[i];
                    out += "m";
                }
                foreground = wantForeground;
                background = cell.background;
            }
            out += static_cast<char>(cell.code);
        }
        out += "\r\n";
    }
    // Leaves the terminal in its default colours after the picture.
    out += "\x1b[0m";
    return out;
}

// Pads on the left only, with any odd cell left over on the right: 60 characters get 9 spaces
// before them and leave 10 after. Text wider than the canvas gets no padding, since a negative
// count would become a huge unsigned size.
std::string Centered(const std::string& text) {
    int left = (Columns - static_cast<int>(text.size())) / 2;
    return std::string(static_cast<std::size_t>(left < 0 ? 0 : left), ' ') + text;
}

// Right-aligns n. The digits must fit in width, as the unsigned subtraction would wrap otherwise;
// the calls here pass 0 to 15 with width 3.
std::string Number(int n, int width) {
    std::string digits = std::to_string(n);
    return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

// ---- COLORS ---------------------------------------------------------------------

std::string DrawColors() {
    // The label and 16 swatches take 7 + 16 * 4 = 71 columns, which fits in 79.
    constexpr int LabelWidth = 7;
    constexpr int CellWidth = 4;
    Canvas canvas(36);
    // Paints the bar across the full width first, because Centered adds no spaces after the title.
    canvas.Write(0, 0, std::string(Columns, ' '), 15, 1);
    canvas.Write(0, 0, Centered("TESSARIN colour chart"), 15, 1);

    canvas.Write(2, 0, "Text colours 0-15 (across) on backgrounds 0-7 (down)", 7, 0);
    canvas.Write(3, 0, "fg", 8, 0);
    for (int fg = 0; fg < 16; ++fg) canvas.Write(3, LabelWidth + CellWidth * fg, Number(fg, 3), 7, 0);
    for (int bg = 0; bg < 8; ++bg) {
        int row = 4 + bg;
        canvas.Write(row, 0, "bg " + std::to_string(bg), 7, 0);
        for (int fg = 0; fg < 16; ++fg) {
            int column = LabelWidth + CellWidth * fg;
            std::uint8_t f = static_cast<std::uint8_t>(fg);
            std::uint8_t b = static_cast<std::uint8_t>(bg);
            // The space shows the background alone, the letter shows text on it, and the full
            // block shows the text colour alone.
            canvas.Put(row, column, {Space, f, b});
            canvas.Put(row, column + 1, {'A', f, b});
            canvas.Put(row, column + 2, {FullBlock, f, b});
            canvas.Put(row, column + 3, {Space, f, b});
        }
    }

    canvas.Write(13, 0, "Shade mixes: 176, 177 and 178 of each text colour over each background", 7, 0);
    canvas.Write(14, 0, "fg", 8, 0);
    for (int fg = 0; fg < 16; ++fg) canvas.Write(14, LabelWidth + CellWidth * fg, Number(fg, 3), 7, 0);
    // Two rows a background, so the mixes show as blocks of 12 x 8 pixels.
    for (int bg = 0; bg < 8; ++bg) {
        for (int half = 0; half < 2; ++half) {
            int row = 15 + 2 * bg + half;
            // Only the upper row of each pair is labelled. The last pair is rows 29 and 30, clear
            // of the captions from row 32.
            if (half == 0) canvas.Write(row, 0, "bg " + std::to_string(bg), 7, 0);
            for (int fg = 0; fg < 16; ++fg) {
                int column = LabelWidth + CellWidth * fg;
                // Three of the four columns are filled; the fourth stays black and parts the
                // swatches.
                for (int s = 0; s < 3; ++s)
                    canvas.Put(row, column + s,
                               {static_cast<std::uint8_t>(LightShade + s), static_cast<std::uint8_t>(fg),
                                static_cast<std::uint8_t>(bg)});
            }
        }
    }

    canvas.Write(32, 0, "0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 light grey", 7, 0);
    canvas.Write(33, 0, "8-15: the bright forms. 274 distinct mixes exist; the viewer keeps 253.", 7, 0);
    canvas.Write(35, 0, "TESSARIN demo art, drawn by tools/make_demo_art", 8, 0);
    return Encode(canvas);
}

// ---- TALL -------------------------------------------------------------------------

// A small fixed generator, so the picture is the same on every run.
struct Random {
    std::uint32_t state = 20240601u;
    // Unsigned overflow wraps at 32 bits, which serves as the generator's modulus. The low eight
    // bits are dropped because they repeat in short cycles.
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // The result is at least 0 and below 1, so Unit() * Columns truncates to 78 at most. Each call
    // advances the state, so an added or removed call moves everything placed after it.
    double Unit() { return static_cast<double>(Next() & 0xFFFF) / 65536.0; }
};

// 4 x 4 ordered dither thresholds in (0, 1).
double Threshold(int row, int column) {
    // Masking with 3 repeats the table every four cells both ways. The half step keeps thresholds
    // off 0 and 1: they run from 0.03125 to 0.96875.
    static constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (Bayer[row & 3][column & 3] + 0.5) / 16.0;
}

// A five-step ramp from background colour `from` (0-7) to text colour `to`:
// paper, the three shades, then solid ink. t from 0 to 1.
Cell Ramp(std::uint8_t from, std::uint8_t to, double t, int row, int column) {
    // The two halves cancel, so step is the floor of t * 4 plus the threshold. With t = 0.3 that
    // is 1.2 plus the threshold: 3 cells in 16 reach step 2 and the others get step 1.
    double scaled = t * 4.0 + Threshold(row, column) - 0.5;
    int step = static_cast<int>(std::floor(scaled + 0.5));
    // Callers may pass t outside 0 to 1; the foot of the near mountains goes below 0 and becomes
    // plain paper here.
    if (step < 0) step = 0;
    if (step > 4) step = 4;
    static constexpr std::uint8_t Steps[5] = {Space, LightShade, MediumShade, DarkShade, FullBlock};
    return {Steps[step], to, from};
}

constexpr int TallRows = 150;
// The sky stops here, above the water line. The rows between are covered by the far mountains,
// whose tops lie no lower than row 58.
constexpr int HorizonRow = 64;
constexpr int WaterRow = 76;
constexpr int ShoreRow = 92;
constexpr int GroundRow = 134;

// The sky from black at the top to yellow at the horizon, band by band.
Cell SkyAt(int row, int column) {
    struct Band {
        int top;
        std::uint8_t from;
        std::uint8_t to;
    };
    // Each band starts from the colour the one before it ends on, so solid ink meets paper of the
    // same colour. A from value must stay within 0-7, being a background, so a bright colour can
    // only come last.
    static constexpr Band Bands[] = {{0, 0, 1}, {22, 1, 5}, {36, 5, 4}, {46, 4, 6}, {56, 6, 14}};
    int band = 0;
    // Tops ascend, so the last match is the band. Row 40 falls in the band from 36 to 46, with t =
    // 4 / 10 = 0.4.
    for (int b = 0; b < 5; ++b)
        if (row >= Bands[b].top) band = b;
    int bottom = band + 1 < 5 ? Bands[band + 1].top : HorizonRow;
    double t = static_cast<double>(row - Bands[band].top) / (bottom - Bands[band].top);
    // The first band stays dark for a while: a night sky.
    if (band == 0) t = t * t;
    return Ramp(Bands[band].from, Bands[band].to, t, row, column);
}

// One sine wave, c rows high either way and shifted by b. Sums of these make the skylines; a =
// 0.07 gives a wave about 90 columns long.
double Ridge(double column, double a, double b, double c) { return std::sin(column * a + b) * c; }

std::string DrawTall() {
    Canvas canvas(TallRows);
    Random random;
    for (int row = 0; row < HorizonRow; ++row)
        for (int column = 0; column < Columns; ++column) canvas.Put(row, column, SkyAt(row, column));

    // Stars in the dark part of the sky.
    for (int i = 0; i < 70; ++i) {
        // Multiplying two random numbers crowds the stars towards the top. The product is below 1,
        // so rows run from 0 to 25, inside the sky.
        int row = static_cast<int>(random.Unit() * random.Unit() * 26);
        int column = static_cast<int>(random.Unit() * Columns);
        Cell sky = canvas.At(row, column);
        // Shaded sky and cells that already hold a star are passed over, so 70 is an upper limit.
        // A skipped star also draws no kind, which shifts the random numbers after it.
        if (sky.code != Space) continue;
        double kind = random.Unit();
        // One number picks both shape and colour, tying them together: '*' needs 0.85 or more and
        // is therefore white, while '.' stays below 0.6 and is dark or light grey.
        std::uint8_t code = kind < 0.6 ? '.' : kind < 0.85 ? static_cast<std::uint8_t>(250) : '*';
        std::uint8_t color = kind < 0.3 ? 8 : kind < 0.7 ? 7 : 15;
        canvas.Put(row, column, {code, color, sky.background});
    }

    // The moon, with a few craters.
    const double moonRow = 11;
    const double moonColumn = 60;
    const double radius = 6;
    // This box holds the whole disc: radius 6.5 around row 11 and column 60 reaches rows 5 to 17
    // and columns 54 to 66.
    for (int row = 3; row < 20; ++row) {
        for (int column = 50; column < 72; ++column) {
            double d = std::hypot(row - moonRow, column - moonColumn);
            if (d > radius + 0.5) continue;
            std::uint8_t sky = canvas.At(row, column).background;
            if (d > radius - 0.5) {
                // The rim keeps the sky's background so that its edge blends in; the inside uses
                // light grey, which shows through the shaded craters.
                canvas.Put(row, column, {DarkShade, 15, sky});
            } else {
                bool crater = std::hypot(row - 9, column - 58) < 1.6 ||
                              std::hypot(row - 13, column - 63) < 1.2 ||
                              std::hypot(row - 14, column - 57) < 0.8;
                canvas.Put(row, column, crater ? Cell{MediumShade, 15, 7} : Cell{FullBlock, 15, 7});
            }
        }
    }

    // Two mountain ranges down to the water line: a far one in haze, a near
    // one lit from the left by the glow, with snow on its high peaks.
    for (int column = 0; column < Columns; ++column) {
        double c = column;
        // The waves add up to 8 rows either way, so the far tops lie between rows 42 and 58. The
        // near ones lie between 50 and 74, still above the water line.
        int farTop = static_cast<int>(50 + Ridge(c, 0.11, 0.5, 5) + Ridge(c, 0.29, 2.0, 3));
        int nearTop =
            static_cast<int>(62 + Ridge(c, 0.07, 4.0, 8) + Ridge(c, 0.23, 1.0, 3) + Ridge(c, 0.61, 0.3, 1));
        for (int row = farTop; row < WaterRow; ++row) canvas.Put(row, column, {MediumShade, 5, 0});
        double slope = Ridge(c + 1, 0.07, 4.0, 8) - Ridge(c - 1, 0.07, 4.0, 8);
        for (int row = nearTop; row < WaterRow; ++row) {
            // Brightness drops by 0.05 a row, so a mountain fades to black towards its foot.
            double t = 0.75 - 0.05 * (row - nearTop) + (slope > 0 ? 0.2 : 0.0);
            // Only peaks above row 58 get snow, two rows deep. The half block in the first row
            // makes the edge finer than a whole cell.
            bool snow = nearTop < 58 && row - nearTop < 2;
            canvas.Put(
                row, column,
                snow ? Cell{row == nearTop ? LowerHalf : FullBlock, 15, 0} : Ramp(0, 8, t, row, column));
        }
    }

    // The lake mirrors what stands above the water line, with ripples.
    for (int row = WaterRow; row < ShoreRow; ++row) {
        // Row 76 copies row 75 and row 91 copies row 60, so the lake reads only rows already
        // finished. The sky, moon and mountains must be drawn before it.
        int mirror = 2 * WaterRow - 1 - row;
        for (int column = 0; column < Columns; ++column) {
            Cell above = canvas.At(mirror, column);
            // The limit falls from 0.94 at the water line to 0.49 at row 91, so ripples grow more
            // frequent towards the shore. They keep the reflected background.
            bool ripple = std::sin(column * 0.9 + row * 2.1) > 0.94 - 0.03 * (row - WaterRow);
            canvas.Put(row, column, ripple ? Cell{196, 11, above.background} : above);
        }
    }

    // Hills of grass growing lighter towards the front, then the ground.
    for (int row = ShoreRow; row < GroundRow; ++row) {
        for (int column = 0; column < Columns; ++column) {
            double t = static_cast<double>(row - ShoreRow) / (GroundRow - ShoreRow);
            canvas.Put(row, column, Ramp(0, 2, 0.25 + 0.6 * t, row, column));
        }
    }
    for (int i = 0; i < 26; ++i) {
        // The base falls between rows 96 and 131, which keeps the whole tree on the grass.
        int base = ShoreRow + 4 + static_cast<int>(random.Unit() * (GroundRow - ShoreRow - 6));
        int column = static_cast<int>(random.Unit() * Columns);
        // Trees lower in the picture look nearer, so they are taller: 3 rows at base 96, 7 at base
        // 131.
        int height = 3 + (base - ShoreRow) / 8;
        for (int h = 0; h < height; ++h) {
            int row = base - height + h;
            // The crown widens by two cells every second row: 1, 1, 3, 3, 5, 5, 7 for the tallest
            // tree.
            int half = h / 2;
            for (int dc = -half; dc <= half; ++dc) {
                // Where the crown has just widened, half blocks at both ends soften the step; they
                // also form the tip.
                std::uint8_t code = (h % 2 == 0 && (dc == -half || dc == half)) ? LowerHalf : FullBlock;
                canvas.Put(row, column + dc, {code, static_cast<std::uint8_t>(h % 3 == 0 ? 10 : 2), 0});
            }
        }
        // The crown ends at row base - 1, so the trunk sits directly below it.
        canvas.Put(base, column, {FullBlock, 6, 0});
    }
    for (int row = GroundRow; row < TallRows - 5; ++row) {
        for (int column = 0; column < Columns; ++column) {
            // The path drifts right by 1.5 columns a row with a slight sway, while its half width
            // grows from 2 to 6 cells, so it seems to come nearer.
            double path = 39 + std::sin(row * 0.5) * 3 + (row - GroundRow) * 1.5;
            bool onPath = std::fabs(column - path) < 2 + (row - GroundRow) * 0.4;
            canvas.Put(row, column, onPath ? Ramp(6, 14, 0.5, row, column) : Ramp(6, 0, 0.45, row, column));
        }
    }
    // Upper half blocks end the ground half a cell down, leaving the next row empty above the
    // captions.
    for (int column = 0; column < Columns; ++column) canvas.Put(TallRows - 5, column, {UpperHalf, 6, 0});

    canvas.Write(TallRows - 3, 0, Centered("TESSARIN demo art: a picture taller than one screen"), 15, 0);
    canvas.Write(TallRows - 2, 0,
                 Centered("hold Down to scroll, Up to go back; Esc, Enter or Space to leave"), 7, 0);
    canvas.Write(TallRows - 1, 0, Centered("drawn by tools/make_demo_art"), 8, 0);
    return Encode(canvas);
}

// ---- LOGO -------------------------------------------------------------------------

// Letters of 7 x 7 cells.
const char* LetterRows(char letter) {
    // The literals of each case join into one string of 49 characters, so row r, column c is at 7
    // * r + c. A changed letter must keep exactly seven characters a row.
    switch (letter) {
        case 'T':
            return "#######"
                   "#######"
                   "..###.."
                   "..###.."
                   "..###.."
                   "..###.."
                   "..###..";
        case 'E':
            return "#######"
                   "##....."
                   "##....."
                   "######."
                   "##....."
                   "##....."
                   "#######";
        case 'S':
            return ".######"
                   "##....."
                   "##....."
                   ".#####."
                   ".....##"
                   ".....##"
                   "######.";
        case 'A':
            return "..###.."
                   ".##.##."
                   "##...##"
                   "##...##"
                   "#######"
                   "##...##"
                   "##...##";
        case 'R':
            return "######."
                   "##...##"
                   "##...##"
                   "######."
                   "##.##.."
                   "##..##."
                   "##...##";
        case 'I':
            return "#######"
                   "..###.."
                   "..###.."
                   "..###.."
                   "..###.."
                   "..###.."
                   "#######";
        case 'N':
            return "##...##"
                   "###..##"
                   "####.##"
                   "##.####"
                   "##..###"
                   "##...##"
                   "##...##";
        default:
            // No return follows, so this relies on Fail not coming back.
            art_tool::Fail(std::string("no letter ") + letter);
    }
}

std::string DrawLogo() {
    constexpr int Top = 3;
    constexpr int Left = 8;
    Canvas canvas(17);
    // A double frame around the letters.
    const int frameLeft = 3;
    // Column 75 leaves three columns free on the right, matching the three left of column 3.
    const int frameRight = Columns - 4;
    // The frame uses the double-line characters of code page 437: four corners, 205 for horizontal
    // and 186 for vertical edges.
    canvas.Put(1, frameLeft, {201, 9, 0});
    canvas.Put(1, frameRight, {187, 9, 0});
    canvas.Put(12, frameLeft, {200, 9, 0});
    canvas.Put(12, frameRight, {188, 9, 0});
    for (int column = frameLeft + 1; column < frameRight; ++column) {
        canvas.Put(1, column, {205, 9, 0});
        canvas.Put(12, column, {205, 9, 0});
    }
    for (int row = 2; row < 12; ++row) {
        canvas.Put(row, frameLeft, {186, 9, 0});
        canvas.Put(row, frameRight, {186, 9, 0});
    }
    // Each letter row has its own colour, yellow through red; the shadow
    // falls one cell right and one down in a dark shade.
    static constexpr std::uint8_t RowColors[7] = {15, 14, 14, 6, 12, 4, 4};
    const std::string word = "TESSARIN";
    // Pass 0 lays down the shadows and pass 1 inks the letters over them, so a shadow shows only
    // where no letter covers it.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char* rows = LetterRows(word[i]);
            for (int r = 0; r < 7; ++r) {
                for (int c = 0; c < 7; ++c) {
                    if (rows[7 * r + c] != '#') continue;
                    int row = Top + r;
                    // A step of 8 leaves one column between letters, where the shadow of the
                    // letter before falls. The last shadow reaches column 71, inside the frame.
                    int column = Left + 8 * static_cast<int>(i) + c;
                    if (pass == 0)
                        canvas.Put(row + 1, column + 1, {DarkShade, 8, 0});
                    else
                        canvas.Put(row, column, {FullBlock, RowColors[r], 0});
                }
            }
        }
    }
    canvas.Write(14, 0, Centered("ANSI art on a VGA, a 4 x 4 glyph or one pixel for every cell"), 11, 0);
    canvas.Write(16, 0, Centered("TESSARIN demo art, drawn by tools/make_demo_art"), 8, 0);
    return Encode(canvas);
}

// The name is both the argument that selects a piece and the stem of its file in a directory run.
struct Piece {
    const char* name;
    std::string (*draw)();
};

// Both forms of the command read this table, so a piece added here is available to each.
constexpr Piece Pieces[] = {{"COLORS", DrawColors}, {"TALL", DrawTall}, {"LOGO", DrawLogo}};

}  // namespace

int main(int argc, char** argv) {
    // A single argument is taken as a directory, even if it matches a piece's name.
    if (argc == 2) {
        for (const Piece& piece : Pieces)
            art_tool::WriteFile(std::string(argv[1]) + "/" + piece.name + ".ANS", piece.draw());
        return 0;
    }
    art_tool::ExpectArgs(argc, argv, 2, "DIR | NAME FILE");
    for (const Piece& piece : Pieces) {
        // The match is exact, including case. The output path is used as given, with no .ANS
        // added.
        if (std::string(argv[1]) == piece.name) {
            art_tool::WriteFile(argv[2], piece.draw());
            return 0;
        }
    }
    art_tool::Fail(std::string("no piece named ") + argv[1]);
}
