// The whole piece (hosts/piece): the program's own cells of a file on one
// grid of absolute rows, drawn at text-mode size with the text font. Small
// fixtures against pictures of hand-written cells; real files for their
// height, their agreement with the program's small view, LF-only line ends
// and the end of a file past the program's 64 KB buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/piece/piece_renderer.h"
#include "hosts/piece/text_font.h"
#include "hosts/render/picture_renderer.h"
#include "program/art/text_colors.h"
#include "program/viewer/cell_renderer.h"
#include "render_support.h"
#include "tests/support/scratch_folder.h"
#include "viewer_support.h"

namespace {

namespace fs = std::filesystem;
using render_test::Picture;

// A cell written by hand: row, column, code, text colour and background.
struct HandCell {
    int row;
    int column;
    std::uint8_t code;
    std::uint8_t foreground;
    std::uint8_t background;
};

// The picture of cells as the text font draws them, pixel by pixel: the
// 8 columns of a glyph row from its bits (bit 7 leftmost), a 9th (with the
// 9-pixel font) repeating the 8th for C0h-DFh; cells not given are black.
std::vector<std::uint8_t> DrawnByHand(const std::vector<HandCell>& cells, int columns, int rows, bool nine) {
    int cellWidth = nine ? 9 : 8;
    int width = columns * cellWidth;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * rows * 16, 0);
    for (const HandCell& c : cells)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                int bitColumn = x < 8 ? x : (c.code >= 0xC0 && c.code <= 0xDF ? 7 : -1);
                bool ink = bitColumn >= 0 && (TextFontRows[c.code][y] >> (7 - bitColumn) & 1);
                pixels[static_cast<std::size_t>(c.row * 16 + y) * width + c.column * cellWidth + x] =
                    ink ? c.foreground : c.background;
            }
    return pixels;
}

std::vector<HandCell> CellsOfGrid(const PieceGrid& grid, int columns) {
    std::vector<HandCell> cells;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const PieceCell& cell = grid.At(row, column);
            cells.push_back({row, column, cell.code, CellForeground(cell), CellBackground(cell)});
        }
    return cells;
}

// The whole picture as the PNG holds it.
Picture PictureOf(const WholePiece& piece) {
    WholePicture whole = PictureOfPiece(piece);
    ScratchFolder folder;
    std::ofstream("piece.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.picture.png.data()),
               static_cast<std::streamsize>(whole.picture.png.size()));
    Picture picture;
    EXPECT_TRUE(render_test::ReadPicture("piece.png", picture));
    EXPECT_EQ(picture.bitDepth, 4);
    EXPECT_EQ(picture.width, whole.picture.width);
    EXPECT_EQ(picture.height, whole.picture.height);
    return picture;
}

// A SAUCE record for character art: width, flags (bit 0 iCE colours, bits
// 1-2 letter spacing: 2 the 9-pixel font), after a SUB.
std::string Sauce(std::uint16_t columns, std::uint8_t flags) {
    std::string record = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20270102";
    record += std::string(4, '\0');  // file size
    record += '\x01';                // character art
    record += '\x01';                // ANSi
    record += static_cast<char>(columns & 0xFF);
    record += static_cast<char>(columns >> 8);
    record += std::string(6, '\0');  // TInfo2-4
    record += '\0';                  // no comments
    record += static_cast<char>(flags);
    record += std::string(22, '\0');
    return "\x1A" + record;
}

struct Fixture {
    const char* what;
    std::string bytes;
    int columns;
    int rows;
    bool nine;
    std::vector<HandCell> cells;
};

TEST(WholePiece, SmallFixturesAreTheirCellsInTheTextFont) {
    const Fixture fixtures[] = {
        {"colours and a line break",
         "Hi\r\n\x1b[1;33;44mX",
         80,
         2,
         false,
         {{0, 0, 'H', 7, 0}, {0, 1, 'i', 7, 0}, {1, 0, 'X', 14, 1}}},
        {"the 81st cell wraps", std::string(80, ' ') + "W", 80, 2, false,
         [] {
             std::vector<HandCell> cells;
             for (int c = 0; c < 80; ++c) cells.push_back({0, c, ' ', 7, 0});
             cells.push_back({1, 0, 'W', 7, 0});
             return cells;
         }()},
        {"LF-only line ends read as line ends",
         "ab\ncd\n",
         80,
         2,
         false,
         {{0, 0, 'a', 7, 0}, {0, 1, 'b', 7, 0}, {1, 0, 'c', 7, 0}, {1, 1, 'd', 7, 0}}},
        {"the SAUCE trailer left out",
         "XY" + Sauce(80, 0),
         80,
         1,
         false,
         {{0, 0, 'X', 7, 0}, {0, 1, 'Y', 7, 0}}},
        {"blinking background without iCE: its dark colour",
         "\x1b[5;41mA\x1b[0mB" + Sauce(80, 0),
         80,
         1,
         false,
         {{0, 0, 'A', 7, 4}, {0, 1, 'B', 7, 0}}},
        {"blinking background with iCE: bright",
         "\x1b[5;41mA\x1b[0mB" + Sauce(80, 1),
         80,
         1,
         false,
         {{0, 0, 'A', 7, 12}, {0, 1, 'B', 7, 0}}},
        {"the program's order of tests: 0 first, then 5",
         "\x1b[5;0;44mA" + Sauce(80, 1),
         80,
         1,
         false,
         {{0, 0, 'A', 7, 9}}},
        {"the 9-pixel font",
         "\xC4\xB3\xDB" + Sauce(80, 4),
         80,
         1,
         true,
         {{0, 0, 0xC4, 7, 0}, {0, 1, 0xB3, 7, 0}, {0, 2, 0xDB, 7, 0}}},
        {"a SAUCE width of 40",
         "ABC" + Sauce(40, 0),
         40,
         1,
         false,
         {{0, 0, 'A', 7, 0}, {0, 1, 'B', 7, 0}, {0, 2, 'C', 7, 0}}},
        {"a SAUCE width the cells pass: 80", "\x1b[50CZ" + Sauce(40, 0), 80, 1, false, {{0, 50, 'Z', 7, 0}}},
        {"a SAUCE width of 160: the program's wrap at 80", std::string(81, 'w') + Sauce(160, 0), 80, 2, false,
         [] {
             std::vector<HandCell> cells;
             for (int c = 0; c < 81; ++c) cells.push_back({c / 80, c % 80, 'w', 7, 0});
             return cells;
         }()},
        {"line feed, carriage return and SUB draw nothing",
         "A\rB\x1A"
         "C",
         80,
         1,
         false,
         {{0, 0, 'A', 7, 0}, {0, 2, 'B', 7, 0}, {0, 4, 'C', 7, 0}}},
    };
    PieceRenderer renderer;
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        const WholePiece& piece = renderer.Render(f.bytes);
        ASSERT_EQ(piece.exitCode, 0);
        EXPECT_EQ(piece.grid.rows, f.rows);
        EXPECT_EQ(piece.layout.columns, f.columns);
        EXPECT_EQ(piece.layout.ninePixelFont, f.nine);
        Picture picture = PictureOf(piece);
        EXPECT_EQ(picture.width, f.columns * (f.nine ? 9 : 8));
        EXPECT_EQ(picture.height, f.rows * 16);
        EXPECT_TRUE(picture.pixels == DrawnByHand(f.cells, f.columns, f.rows, f.nine));
    }
    EXPECT_EQ(renderer.Render("XY" + Sauce(80, 0)).trailerLeftOut, true);
    EXPECT_EQ(renderer.Render("ab\ncd").lineFeedsMadeLineEnds, true);
    EXPECT_EQ(renderer.Render("ab\r\ncd").lineFeedsMadeLineEnds, false);
    EXPECT_EQ(renderer.Render(std::string(81, 'w') + Sauce(160, 0)).wideColumns, 160);
}

// The picture's colours are the program's own text colours.
TEST(WholePiece, PaletteIsTheProgramsTextColours) {
    PieceRenderer renderer;
    Picture picture = PictureOf(renderer.Render("A"));
    ASSERT_EQ(picture.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(picture.palette[i].red, DacTo8Bit(TextColorTable[i].red));
        EXPECT_EQ(picture.palette[i].green, DacTo8Bit(TextColorTable[i].green));
        EXPECT_EQ(picture.palette[i].blue, DacTo8Bit(TextColorTable[i].blue));
    }
}

std::string Sample(const char* name) {
    fs::path path = fs::path(TESSARIN_SAMPLES_DIR) / name;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return {};
    return render_test::ReadBytes(path.string());
}

// The program's small view of the same bytes, as the gallery's thumbnail
// run makes it: one pixel a cell, x = 119 + column, line = row.
std::unique_ptr<HeadlessHost> SmallView(const std::string& bytes) {
    return viewer_test::RunWalk(bytes, "small");
}

// A tall real file: every row at 16 pixels, the picture the rendering of its
// cells, and the cells those the program's small view shows.
TEST(WholePiece, TallRealFileHasItsHeightAndAgreesWithTheProgramsView) {
    std::string bytes = Sample("LDA-ANSIACADEMY.ANS");
    if (bytes.empty()) GTEST_SKIP() << "no " TESSARIN_SAMPLES_DIR;
    PieceRenderer renderer;
    const WholePiece& piece = renderer.Render(bytes);
    ASSERT_EQ(piece.exitCode, 0);
    EXPECT_EQ(piece.parts, 1);
    EXPECT_EQ(piece.grid.rows, 404);  // the height its SAUCE record gives
    Picture picture = PictureOf(piece);
    EXPECT_EQ(picture.height, 404 * 16);
    EXPECT_TRUE(picture.pixels == DrawnByHand(CellsOfGrid(piece.grid, 80), 80, 404, false));

    // Under 800 rows nothing overprints the small view: each cell's pixel is
    // its text colour, or its background for a blank (shades are mixes).
    ScratchFolder folder;
    auto host = SmallView(PieceContent(bytes, ReadSauceTail(bytes)));
    int compared = 0;
    for (int row = 0; row < piece.grid.rows; ++row)
        for (int column = 0; column < 80; ++column) {
            const PieceCell& cell = piece.grid.At(row, column);
            if (cell.code >= 176 && cell.code <= 178) continue;
            if (cell.code == 0 && cell.colors == 0) continue;  // never drawn
            bool blank = cell.code == 32;
            std::uint8_t expected = blank ? CellBackground(cell) : CellForeground(cell);
            ASSERT_EQ(viewer_test::VirtualPixel(host->machine(), 119 + column, row), expected)
                << "row " << row << ", column " << column;
            ++compared;
        }
    EXPECT_GT(compared, 20000);
}

// An NFO with line feeds alone: each line of the file is a row of the
// picture, from column 0.
TEST(WholePiece, LineFeedOnlyTextReadsAsLines) {
    std::string bytes = Sample("ACDU0692.NFO");
    if (bytes.empty()) GTEST_SKIP() << "no " TESSARIN_SAMPLES_DIR;
    ASSERT_EQ(bytes.find("\r\n"), std::string::npos);
    PieceRenderer renderer;
    const WholePiece& piece = renderer.Render(bytes);
    EXPECT_TRUE(piece.lineFeedsMadeLineEnds);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end - start));
    ASSERT_GT(lines.size(), 50u);
    ASSERT_EQ(piece.grid.rows, static_cast<int>(lines.size()));
    for (std::size_t row = 0; row < lines.size(); ++row) {
        ASSERT_LE(lines[row].size(), 80u);
        std::string drawn;
        for (std::size_t column = 0; column < lines[row].size(); ++column)
            drawn += static_cast<char>(piece.grid.At(static_cast<int>(row), static_cast<int>(column)).code);
        EXPECT_EQ(drawn, lines[row]) << "row " << row;
    }
    // Its thumbnail: each pixel the mean of a 4 x 4 block of the picture.
    EXPECT_TRUE(IsTextPiece(piece.grid));
    WholePicture whole = PictureOfPiece(piece);
    Picture picture = PictureOf(piece);
    ScratchFolder folder;
    std::ofstream("thumbnail.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.thumbnail.png.data()),
               static_cast<std::streamsize>(whole.thumbnail.png.size()));
    Picture thumbnail;
    ASSERT_TRUE(render_test::ReadPicture("thumbnail.png", thumbnail));
    ASSERT_EQ(thumbnail.width, 160);
    ASSERT_EQ(thumbnail.height, std::min(piece.grid.rows * 4, 2 * thumbnail.width));
    int grey = 0;
    for (int y = 0; y < thumbnail.height; ++y)
        for (int x = 0; x < thumbnail.width; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) {
                        const png_color& c = picture.palette[picture.At(4 * x + dx, 4 * y + dy)];
                        sum += k == 0 ? c.red : k == 1 ? c.green : c.blue;
                    }
                std::uint8_t mean =
                    thumbnail.rgb[(static_cast<std::size_t>(y) * thumbnail.width + x) * 3 + k];
                ASSERT_EQ(mean, (sum + 8) / 16) << x << ", " << y;
                grey += mean > 0 && mean < 255;
            }
    EXPECT_GT(grey, 1000);  // text, not blank
}

// A file of our own past the 64 KB buffer: every line at its own row, the
// last too, in the pen set once at the start (carried over each cut), with
// its blinking background bright under iCE colours.
TEST(WholePiece, FilePastTheBufferShowsItsEndInThePenItSetOnce) {
    std::string bytes = "\x1b[1;32;44;5m";
    const int lines = 4000;
    for (int i = 0; i < lines; ++i) bytes += "line " + std::to_string(i) + " of the long file\r\n";
    bytes += Sauce(80, 1);
    ASSERT_GT(bytes.size(), 100000u);
    PieceRenderer renderer;
    const WholePiece& piece = renderer.Render(bytes);
    ASSERT_EQ(piece.exitCode, 0);
    EXPECT_GE(piece.parts, 2);
    EXPECT_EQ(piece.grid.rows, lines);
    for (int row : {0, 1999, 2000, lines - 1}) {
        std::string expected = "line " + std::to_string(row) + " of the long file";
        std::string drawn;
        for (std::size_t column = 0; column < expected.size(); ++column) {
            const PieceCell& cell = piece.grid.At(row, static_cast<int>(column));
            drawn += static_cast<char>(cell.code);
            ASSERT_EQ(CellForeground(cell), 10);
            ASSERT_EQ(CellBackground(cell), 9);
        }
        EXPECT_EQ(drawn, expected);
    }
}

// The real tutorial of 152 KB: its closing line is in the picture's last rows.
TEST(WholePiece, RealFilePastTheBufferShowsItsEnd) {
    std::string bytes = Sample("zv-tutorial.ans");
    if (bytes.empty()) GTEST_SKIP() << "no " TESSARIN_SAMPLES_DIR;
    ASSERT_GT(bytes.size(), 2u * 65534);
    PieceRenderer renderer;
    const WholePiece& piece = renderer.Render(bytes);
    ASSERT_EQ(piece.exitCode, 0);
    EXPECT_EQ(piece.parts, 3);
    std::string last;
    for (int row = piece.grid.rows - 3; row < piece.grid.rows; ++row)
        for (int column = 0; column < 80; ++column)
            last += static_cast<char>(piece.grid.At(row, column).code);
    EXPECT_NE(last.find("but that's for another tutorial."), std::string::npos);
    Picture picture = PictureOf(piece);
    EXPECT_EQ(picture.height, piece.grid.rows * 16);
    EXPECT_GT(piece.grid.rows, 1000);
}

// The gallery's thumbnail run: the program's small view of the file itself,
// cropped, with the draw record on; false when no picture was made.
bool ThumbnailRun(const std::string& bytes, std::vector<std::uint8_t>& room, DrawRecord& record) {
    ScratchFolder folder;
    viewer_test::WriteFile("ART.ANS", bytes);
    record = {room.data(), room.size(), 0, 0};
    PictureOptions small;
    small.mode = "small";
    small.hasMode = true;
    small.crop = true;
    small.drawRecord = &record;
    PictureRenderer renderer;
    const RenderedFile& picture = renderer.Render("ART.ANS", small);
    return picture.exitCode == 0 && !picture.png.empty();
}

bool SameCells(const PieceGrid& a, const PieceGrid& b) {
    if (a.rows != b.rows) return false;
    for (int row = 0; row < a.rows; ++row)
        for (int column = 0; column < PieceColumns; ++column)
            if (a.At(row, column).code != b.At(row, column).code ||
                a.At(row, column).colors != b.At(row, column).colors)
                return false;
    return true;
}

// One run gives both: the thumbnail run's cells are the piece's when the
// file less its trailer fits the buffer and has no lone line feed, the
// trailer's cells left out; otherwise the piece needs walks of its own.
TEST(WholePiece, TheThumbnailRunGivesThePieceWhenItsWalkIsThePieces) {
    std::string own = "\x1b[1;33;45;5mHi\x1b[0m\r\n\xDB\xB1 there\r\n" + Sauce(80, 1);
    std::vector<std::string> files{own};
    std::string sample = Sample("LDA-ANSIACADEMY.ANS");
    if (!sample.empty()) files.push_back(sample);
    std::vector<std::uint8_t> room(DrawRecordRoom);
    PieceRenderer renderer;
    for (const std::string& bytes : files) {
        DrawRecord record{};
        ASSERT_TRUE(ThumbnailRun(bytes, room, record));
        WholePiece fromThumbnail;
        ASSERT_TRUE(PieceOfSmallView(bytes, record, fromThumbnail));
        const WholePiece& walked = renderer.Render(bytes);
        EXPECT_TRUE(SameCells(fromThumbnail.grid, walked.grid));
        EXPECT_EQ(fromThumbnail.layout.columns, walked.layout.columns);
        EXPECT_TRUE(fromThumbnail.trailerLeftOut);
    }
    for (const std::string& bytes : {std::string("ab\ncd\n"), std::string(70000, 'x')}) {
        DrawRecord record{};
        ASSERT_TRUE(ThumbnailRun(bytes, room, record));
        WholePiece piece;
        EXPECT_FALSE(PieceOfSmallView(bytes, record, piece));
    }
}

// A few bytes skip a page: the grid stops at its tallest and says so.
TEST(WholePiece, HostileRowsStopAtTheTallestGrid) {
    std::string bytes;
    while (bytes.size() < 60000) bytes += "A\x1b[999B";
    PieceRenderer renderer;
    const WholePiece& piece = renderer.Render(bytes);
    EXPECT_TRUE(piece.grid.rowsCut);
    // Each "A" lands on the next page's first row: the last within the grid
    // is less than a page above its end.
    EXPECT_LE(piece.grid.rows, MaxPieceRows);
    EXPECT_GT(piece.grid.rows, MaxPieceRows - 200);
    EXPECT_FALSE(PictureOfPiece(piece).picture.png.empty());
}

}  // namespace
