// tessarin-render as a user runs it: the binary beside this test, fixtures in
// a scratch directory, the PNG read back with libpng. The expected pixels and
// palette entries are worked out here from the drawing rules (cell position,
// colour index, DAC levels), not taken from the program.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/art/glyph_atlas.h"
#include "render_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using render_test::Picture;
using render_test::ReadBytes;
using render_test::ReadPicture;
using render_test::RenderTool;
using render_test::RunRender;
using render_test::RunResult;

// The 8-bit value of a 6-bit DAC component.
std::uint8_t Eight(int c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); }

void ExpectPaletteEntry(const Picture& picture, int index, int red, int green, int blue) {
    ASSERT_EQ(picture.palette.size(), 256u);
    const png_color& entry = picture.palette[static_cast<std::size_t>(index)];
    EXPECT_EQ(entry.red, Eight(red)) << "palette entry " << index;
    EXPECT_EQ(entry.green, Eight(green)) << "palette entry " << index;
    EXPECT_EQ(entry.blue, Eight(blue)) << "palette entry " << index;
}

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(RenderTool())) << "build tessarin-render first: " << RenderTool();
    }

    std::string Fixture(const std::string& name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string Output(const std::string& name = "out.png") { return (dir_ / name).string(); }

    // Renders input with the extra arguments and reads the PNG back.
    Picture Render(const std::string& input, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments{input, Output()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        RunResult run = RunRender(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.both();
        Picture picture;
        EXPECT_TRUE(ReadPicture(Output(), picture));
        return picture;
    }

    ScratchFolder folder_{ScratchFolder::StayOutside};
    fs::path dir_{folder_.path()};
};

const std::string Esc = "\x1b[";

// The 15 text colours the fade-in brings every DAC entry 1-15 to.
constexpr int TextColors[16][3] = {
    {0, 0, 0},    {0, 0, 41},   {0, 41, 0},   {0, 41, 41},  {41, 0, 0},   {41, 0, 41},
    {41, 20, 0},  {41, 41, 41}, {20, 20, 20}, {20, 20, 63}, {20, 63, 20}, {20, 63, 63},
    {63, 20, 20}, {63, 20, 63}, {63, 63, 20}, {63, 63, 63},
};

TEST_F(RenderToolTest, EmptyFileGivesTheFullScreenAtTheEndOfTheFadeIn) {
    Picture picture = Render(Fixture("EMPTY.ANS", ""));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 800);
    EXPECT_EQ(picture.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(picture.bitDepth, 8);
    // Text colours in full, the caption's two colours faded to black.
    for (int i = 0; i < 16; ++i)
        ExpectPaletteEntry(picture, i, TextColors[i][0], TextColors[i][1], TextColors[i][2]);
    ExpectPaletteEntry(picture, 254, 0, 0, 0);
    ExpectPaletteEntry(picture, 255, 0, 0, 0);
    // Nothing drawn but the caption, still in video memory on lines 789-798
    // of page 4 at x 0-61, in its indices 254 and 255.
    int captionPixels = 0;
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t p = picture.At(x, y);
            if (p == 0) continue;
            ASSERT_TRUE(y >= 789 && y <= 798 && x <= 61 && (p == 254 || p == 255))
                << "pixel " << x << "," << y << " = " << int(p);
            ++captionPixels;
        }
    }
    EXPECT_GT(captionPixels, 100);
}

TEST_F(RenderToolTest, GlyphCellInTheNormalView) {
    // Row 3, column 5 (so cell row 2, column 4): bright yellow on blue.
    const std::uint8_t code = 'A';
    Picture picture = Render(Fixture("GLYPH.ANS", Esc + "3;5H" + Esc + "1;33;44m" + static_cast<char>(code)));
    ASSERT_EQ(picture.height, 800);
    int ink = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            bool inked = GlyphInk(code, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j));
            ink += inked;
            EXPECT_EQ(picture.At(4 * 4 + j - 1, 4 * 2 + i), inked ? 14 : 1)
                << "glyph row " << i << " column " << j;
        }
    }
    ASSERT_GT(ink, 0);
    ASSERT_LT(ink, 16);
    // The cells around it are untouched.
    EXPECT_EQ(picture.At(15, 8), 0);
    EXPECT_EQ(picture.At(20, 8), 0);
    EXPECT_EQ(picture.At(16, 7), 0);
    EXPECT_EQ(picture.At(16, 12), 0);
    ExpectPaletteEntry(picture, 14, 63, 63, 20);
    ExpectPaletteEntry(picture, 1, 0, 0, 41);
}

TEST_F(RenderToolTest, ShadeCellsGetEntriesInOrderAndTheirMixedColours) {
    // 176 bright white on blue, 178 black on light grey, 176 bright white on
    // blue again (reuses its entry), 177 light grey on black.
    std::string bytes = Esc + "1;37;44m\xB0" + Esc + "0;30;47m\xB2" + Esc + "1;37;44m\xB0" + Esc + "0m\xB1";
    Picture picture = Render(Fixture("SHADES.ANS", bytes));
    struct Expected {
        int column;
        int index;
        int red, green, blue;
    };
    const Expected cells[] = {
        {0, 17, 15, 15, 48},
        {1, 18, 11, 11, 11},
        {2, 17, 15, 15, 48},
        {3, 19, 22, 22, 22},
    };
    for (const Expected& cell : cells) {
        for (int y = 0; y < 4; ++y)
            for (int x = 4 * cell.column; x < 4 * cell.column + 4; ++x)
                EXPECT_EQ(picture.At(x, y), cell.index)
                    << "cell " << cell.column << " pixel " << x << "," << y;
        ExpectPaletteEntry(picture, cell.index, cell.red, cell.green, cell.blue);
    }
    // No fourth entry: DAC entry 20 stays black.
    ExpectPaletteEntry(picture, 20, 0, 0, 0);
}

TEST_F(RenderToolTest, SmallViewDrawsOnePixelPerCellAtX119To198) {
    // 80 red X cells fill row 0 and wrap; then a space on green and a shade.
    std::string bytes = Esc + "31m" + std::string(80, 'X') + Esc + "42m " + Esc + "1;37;44m\xB0";
    Picture picture = Render(Fixture("SMALL.ANS", bytes), {"small"});
    for (int x = 0; x < 320; ++x) EXPECT_EQ(picture.At(x, 0), (x >= 119 && x <= 198) ? 4 : 0) << "x " << x;
    EXPECT_EQ(picture.At(119, 1), 2);   // a space shows its background
    EXPECT_EQ(picture.At(120, 1), 17);  // the first shade entry
    EXPECT_EQ(picture.At(121, 1), 0);
    EXPECT_EQ(picture.At(119, 2), 0);
    ExpectPaletteEntry(picture, 17, 15, 15, 48);
}

TEST_F(RenderToolTest, ModeArgumentIsReadAsTheProgramsSecondArgument) {
    // A full block in light grey: in the small view one pixel at x 119, in
    // the normal view a 4 x 4 block at x 0-3.
    std::string input = Fixture("BLOCK.ANS", "\xDB");
    struct Case {
        std::vector<std::string> mode;
        bool small;
    };
    const Case cases[] = {
        {{}, false},         {{"small"}, true}, {{"s"}, true},       {{"SHRINK"}, true},
        {{"normal"}, false}, {{"x"}, false},    {{"Xsmall"}, false}, {{"Small"}, true},
    };
    for (const Case& c : cases) {
        std::string label = c.mode.empty() ? "(none)" : c.mode[0];
        Picture picture = Render(input, c.mode);
        ASSERT_EQ(picture.pixels.size(), 320u * 800u) << label;
        EXPECT_EQ(picture.At(119, 0), c.small ? 7 : 0) << label;
        EXPECT_EQ(picture.At(0, 3), c.small ? 0 : 7) << label;
        EXPECT_EQ(picture.At(3, 0), c.small ? 0 : 7) << label;
    }
}

TEST_F(RenderToolTest, PageRuleInBothViews) {
    // Row 50 (normal) and row 200 (small) begin the next page, 200 lines
    // further down the virtual screen. A run of CR LF pairs past the last row
    // still gives row 0 of the next page; rows with a cell each count one by
    // one, so 150 of them reach page 4 (line 600) and 200 wrap to page 1.
    struct Case {
        const char* mode;
        const char* row;  // each of the rows before the block
        int rows;
        int line;
        int x;
    };
    const Case cases[] = {
        {"normal", "\r\n", 50, 200, 0},   {"normal", "\r\n", 52, 200, 0},    {"normal", "\r\n", 150, 200, 0},
        {"normal", " \r\n", 150, 600, 0}, {"normal", " \r\n", 201, 4, 0},    {"small", "\r\n", 200, 200, 119},
        {"small", "\r\n", 202, 200, 119}, {"small", " \r\n", 600, 600, 119},
    };
    for (const Case& c : cases) {
        std::string bytes;
        for (int i = 0; i < c.rows; ++i) bytes += c.row;
        bytes += "\xDB";
        Picture picture = Render(Fixture("PAGES.ANS", bytes), {c.mode});
        std::string label = std::string(c.mode) + " after " + std::to_string(c.rows) + " rows";
        EXPECT_EQ(picture.At(c.x, c.line), 7) << label;
        EXPECT_EQ(picture.At(c.x, c.line - 1), 0) << label;
    }
}

TEST_F(RenderToolTest, CropKeepsTheLinesTheFileDrew) {
    struct Case {
        std::string bytes;
        const char* mode;
        int height;
    };
    const Case cases[] = {
        {Esc + "3;5HA", "normal", 12},            // the cursor ends on row 2
        {"A\r\nB\r\n", "normal", 8},              // the last CR LF starts no row
        {"A\r\nB" + Esc + "1;1HC", "normal", 8},  // moved back up: the ink counts
        {Esc + "31m" + std::string(80, 'X') + "Y", "small", 2},
        {"", "normal", 1},  // never empty
        // 250 CR LF in one run: the page rule drops the excess, row 0 of page 2.
        {[] {
             std::string s;
             for (int i = 0; i < 250; ++i) s += "\r\n";
             return s;
         }(),
         "small", 200},
    };
    for (const Case& c : cases) {
        Picture picture = Render(Fixture("CROP.ANS", c.bytes), {c.mode, "--crop"});
        // The small view's 80 columns, the normal view's 320.
        EXPECT_EQ(picture.width, std::string(c.mode) == "small" ? 80 : 320) << c.mode;
        EXPECT_EQ(picture.height, c.height) << "fixture of " << c.bytes.size() << " bytes, " << c.mode;
    }
    // Cropped, the small view's column 0 is x 0 and column 79 is x 79: 80
    // red cells, then a blue one that wraps to the next row's column 0 and a
    // green one on column 1; scaled, each becomes N x N.
    std::string row = Esc + "31m" + std::string(80, '\xDB') + Esc + "34m\xDB" + Esc + "32m\xDB";
    for (int scale : {1, 2}) {
        Picture small =
            Render(Fixture("ROW.ANS", row), {"small", "--crop", "--scale", std::to_string(scale)});
        ASSERT_EQ(small.width, 80 * scale);
        ASSERT_EQ(small.height, 2 * scale);
        for (int y = 0; y < small.height; ++y) {
            for (int x = 0; x < small.width; ++x) {
                int expected = y < scale ? 4 : x < scale ? 1 : x < 2 * scale ? 2 : 0;
                ASSERT_EQ(small.At(x, y), expected) << "scale " << scale << " pixel " << x << "," << y;
            }
        }
    }
    // More than 800 lines' worth is cut at 800.
    std::string tall;
    for (int i = 0; i < 230; ++i) tall += "\xDB\r\n";
    EXPECT_EQ(Render(Fixture("TALL.ANS", tall), {"--crop"}).height, 800);
}

TEST_F(RenderToolTest, ScaleAndAspectRepeatWholePixels) {
    std::string input = Fixture("GLYPH.ANS", Esc + "1;33;44mA" + Esc + "0;1;37;44m\xB0\r\nTESSARIN");
    Picture plain = Render(input, {"--crop"});
    ASSERT_EQ(plain.height, 8);
    struct Case {
        std::vector<std::string> options;
        int scale;
        bool aspect;
        int height;
    };
    const Case cases[] = {
        {{"--scale", "3"}, 3, false, 24},
        {{"--aspect"}, 1, true, 10},                  // 8 x 1.2 = 9.6, rounded
        {{"--scale", "5", "--aspect"}, 5, true, 48},  // every line exactly 6 rows
        {{"--aspect", "--scale", "2"}, 2, true, 19},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.push_back("--crop");
        Picture scaled = Render(input, options);
        ASSERT_EQ(scaled.width, 320 * c.scale);
        ASSERT_EQ(scaled.height, c.height);
        ASSERT_EQ(scaled.palette.size(), plain.palette.size());
        for (int y = 0; y < scaled.height; ++y) {
            int line = c.aspect ? 5 * y / (6 * c.scale) : y / c.scale;
            for (int x = 0; x < scaled.width; ++x)
                ASSERT_EQ(scaled.At(x, y), plain.At(x / c.scale, line)) << "pixel " << x << "," << y;
        }
    }
}

TEST_F(RenderToolTest, MissingFileGetsTheNotFoundLineAndExitCode1) {
    std::string name = (dir_ / "NOSUCH.ANS").string();
    RunResult run = RunRender({name, Output()});
    EXPECT_EQ(run.exitCode, 1);
    // Code page 437 bytes ED CD C4 20 as the terminal shows them.
    EXPECT_EQ(run.out, "\u03c6\u2550\u2500 " + name + " not found!\r\n");
    EXPECT_FALSE(fs::exists(Output()));
}

TEST_F(RenderToolTest, FailingReadGetsTheRunTimeErrorReport) {
    // /proc/self/mem opens as a regular file, but reading its offset 0 fails.
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    RunResult run = RunRender({"/proc/self/mem", Output()});
    EXPECT_EQ(run.exitCode, 30) << run.both();
    EXPECT_EQ(run.out.rfind("Runtime error 030 at ", 0), 0u) << run.both();
    EXPECT_FALSE(fs::exists(Output()));
}

TEST_F(RenderToolTest, BadCommandLinesAreRefusedOnStandardError) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"ONE.ANS"},
        {"A.ANS", Output(), "small", "more"},
        {"A.ANS", Output(), "--scale", "0"},
        {"A.ANS", Output(), "--scale"},
        {"A.ANS", Output(), "--bogus"},
        {"A.ANS", Output(), "small", "--piece"},
        {"A.ANS", Output(), "--piece", "--crop"},
    };
    for (const auto& arguments : cases) {
        RunResult run = RunRender(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.both();
        EXPECT_NE(run.err.find("usage: tessarin-render"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The single form's --piece: the whole piece at text-mode size, a 4-bit PNG
// of 8 x 16 pixels a cell, every row; an input that cannot be read is
// exit code 1 and a PNG in the way of something else is not replaced.
TEST_F(RenderToolTest, PieceWritesTheWholePieceAtTextModeSize) {
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += Esc + "1;3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\n";
    Picture picture = Render(Fixture("tall.txt", lines), {"--piece"});
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 300 * 16);
    EXPECT_EQ(picture.bitDepth, 4);
    ASSERT_EQ(picture.palette.size(), 16u);
    // The last row's "r" in yellow (ESC[1;33m): some of its pixels are colour 14.
    int yellow = 0;
    for (int y = 299 * 16; y < 300 * 16; ++y)
        for (int x = 0; x < 8; ++x) yellow += picture.At(x, y) == 14;
    EXPECT_GT(yellow, 0);

    RunResult missing = RunRender({(dir_ / "absent.ans").string(), Output(), "--piece"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    std::string notPicture = Fixture("notes.png", "not a picture");
    EXPECT_EQ(RunRender({Fixture("a.ans", "A"), notPicture, "--piece"}).exitCode, 2);
    EXPECT_EQ(ReadBytes(notPicture), "not a picture");
}

TEST_F(RenderToolTest, HelpAndVersionGoToStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        RunResult help = RunRender({option});
        EXPECT_EQ(help.exitCode, 0) << option;
        EXPECT_EQ(help.out.rfind("usage: tessarin-render", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
    RunResult version = RunRender({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessarin-render " TESSARIN_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// The single form writes only a file whose name ends in .png, over nothing
// or over a PNG that is not its input; several names (a shell's wildcard)
// are turned towards the batch form. Whatever is refused stays as it was.
TEST_F(RenderToolTest, OutputThatIsNotAPictureIsNeverOverwritten) {
    const std::string ansi = Esc + "31mART";
    std::string input = Fixture("IN.ANS", ansi);
    std::string picture = Output("OLD.png");
    ASSERT_EQ(RunRender({input, picture}).exitCode, 0);
    const std::string pngBytes = ReadBytes(picture);
    ASSERT_EQ(pngBytes.substr(0, 4), "\x89PNG");
    struct Case {
        std::vector<std::string> arguments;
        std::string kept;     // a file that must be left exactly as it was
        std::string message;  // part of the line on standard error
    };
    const std::string other = Fixture("OTHER.ANS", ansi);
    const std::string text = Fixture("NOTES.png", "not a picture\n");
    const std::string shortFile = Fixture("SHORT.PNG", "\x89PNG");
    const std::string pictureAsInput = Output("SELF.png");
    fs::copy_file(picture, pictureAsInput);
    const std::string folder = Output("FOLDER.png");
    fs::create_directory(folder);
    const std::string fifo = Output("FIFO.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {{input, other},
         other,
         "does not end in .png (several files are rendered with: tessarin-render -o DIR"},
        {{input, other, Fixture("THIRD.ANS", ansi)}, other, "tessarin-render -o DIR INPUT..."},
        {{input, other, Fixture("THIRD.ANS", ansi), Fixture("FOURTH.ANS", ansi)}, other, "-o DIR INPUT..."},
        {{input, text}, text, "will not write " + text + ": it is not a PNG file"},
        {{input, shortFile, "small"}, shortFile, "it is not a PNG file"},
        {{pictureAsInput, pictureAsInput}, pictureAsInput, "it is the input"},
        {{input, folder}, input, "will not write " + folder + ": it is not a regular file"},
        {{input, fifo}, input, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        std::string before = ReadBytes(c.kept);
        RunResult run = RunRender(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments[1] << ": " << run.both();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(c.kept), before) << c.kept;
    }
    // No output name, and no temporary, appeared for a refused run.
    EXPECT_FALSE(fs::exists(dir_ / "OTHER.ANS.png"));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    EXPECT_TRUE(fs::is_empty(folder));
    // An existing PNG is replaced, whatever the case of its name's ending.
    std::string upper = Output("UPPER.PNG");
    fs::copy_file(picture, upper);
    RunResult run = RunRender({Fixture("DOT.ANS", "\xDB"), upper});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_NE(ReadBytes(upper), pngBytes);
    Picture replaced;
    ASSERT_TRUE(ReadPicture(upper, replaced));
    EXPECT_EQ(replaced.At(0, 0), 7);
}

// Every file of the shared samples and of our demo art, in both views: the
// picture's first 200 lines, through its palette, are what the headless
// runner's display shows once the view is up.
TEST_F(RenderToolTest, EverySampleAndDemoFileRendersTheViewTheDisplayShows) {
    std::vector<fs::path> files = render_test::SampleAndDemoFiles();
    if (files.empty()) GTEST_SKIP() << "no samples and no demo art";
    const std::string shot = Output("display.png");
    for (const fs::path& file : files) {
        for (const char* mode : {"normal", "small"}) {
            SCOPED_TRACE(file.string() + " " + mode);
            RunResult run = RunRender({file.string(), Output(), mode});
            ASSERT_EQ(run.exitCode, 0) << run.both();
            Picture picture;
            ASSERT_TRUE(ReadPicture(Output(), picture));
            EXPECT_EQ(picture.width, 320);
            EXPECT_EQ(picture.height, 800);
            EXPECT_EQ(picture.colorType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(picture.bitDepth, 8);
            ASSERT_EQ(picture.palette.size(), 256u);

            RunResult headless = render_test::RunTool(
                render_test::BuiltTool("tessarin-headless"),
                {"--at", "20000", "shot", shot, "--at", "20100", "press", "Esc", "--", file.string(), mode});
            ASSERT_EQ(headless.exitCode, 0) << headless.both();
            Picture display;
            ASSERT_TRUE(ReadPicture(shot, display));
            ASSERT_EQ(display.rgb.size(), 320u * 200u * 3u);
            int differing = 0;
            for (std::size_t i = 0; i < 320u * 200u; ++i) {
                const png_color& color = picture.palette[picture.pixels[i]];
                differing += color.red != display.rgb[3 * i] || color.green != display.rgb[3 * i + 1] ||
                             color.blue != display.rgb[3 * i + 2];
            }
            EXPECT_EQ(differing, 0) << "pixels differ from the display's";
        }
    }
}

TEST_F(RenderToolTest, DemoTallPictureIsTallerThanOneScreen) {
    fs::path tall = fs::path(TESSARIN_SOURCE_DIR) / "demo" / "TALL.ANS";
    ASSERT_TRUE(fs::exists(tall));
    EXPECT_GT(Render(tall.string(), {"--crop"}).height, 200);
}

}  // namespace
