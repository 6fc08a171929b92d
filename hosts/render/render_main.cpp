// tessarin-render INPUT OUTPUT.png [MODE] [--crop] [--scale N] [--aspect]
//
// Runs the program itself on the headless machine with INPUT and MODE as its
// command line (so the start-up checks, the not-found line, the view-mode
// rule and the run-time error reports are the program's own) and writes the
// 800-line virtual screen as it stands when the fade-in is complete. INPUT
// and MODE reach the program as its command tail, so a name with blanks in
// it splits there just as it would for tessarin.
//
// The capture moment: the viewer's view-shown handler (view_file.h), called
// when the fade-in is complete and before the scroll loop. The picture is
// the machine's planes and DAC at that moment; the walk's extent comes with
// the call. An Esc pressed at that moment then ends the view and the program
// normally.
//
// The picture: an 8-bit paletted PNG, 320 pixels wide; line l, column x is
// the byte of plane x mod 4 at offset 80 * l + x div 4; the palette is the
// DAC, each 6-bit component c stored as (c * 255 + 31) / 63.
//
// Options:
//   --crop     only the lines the file drew (see LinesDrawn), at least one;
//              in the small view also only its 80 columns, x 119-198
//   --scale N  each pixel N x N (N from 1 to 8)
//   --aspect   each pixel 1.2 times as tall as it is wide, as the 320 x 200
//              mode shows on a 4:3 screen: output row y shows source line
//              floor(5 * y / (6 * N)), the height is 6 * N * lines / 5
//              rounded; with --scale 5 every line is exactly 6 rows.
//
// The output is never a file that is not a picture: its name must end in
// .png, and an existing file there must be a PNG (its 8-byte signature) and
// not the input itself. The picture is written under a temporary name in the
// output's folder and renamed over OUTPUT.png when complete.
//
// Exit codes: the program's own (0; 1 for a missing file; the DOS error
// number of a failed read), 2 for a bad command line (an output name the
// rule above refuses included), 3 when the picture cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/png/png_file.h"
#include "platform/machine.h"
#include "program/shell/program.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/view_file.h"

namespace {

constexpr int ScreenWidth = 320;
constexpr int VirtualLines = 800;
constexpr int BytesPerLine = 80;
constexpr std::uint8_t EscMake = 0x01;
constexpr std::uint8_t EscCharacter = 27;
// The caption's colours: the file itself never draws with them.
constexpr std::uint8_t CaptionGrey = 254;
constexpr std::uint8_t CaptionWhite = 255;
constexpr int MaxScale = 8;

// The machine and the walk as they stood when the fade-in was complete.
struct Capture {
    bool taken = false;
    std::uint8_t planes[4][65536];
    std::uint8_t dac[256][3];
    ViewExtent extent{};
    HeadlessHost* host = nullptr;
};

// The capture of the view running on this thread.
thread_local Capture* activeCapture = nullptr;

void TakePicture(const ViewExtent& extent) {
    Capture& capture = *activeCapture;
    if (capture.taken) return;
    Machine& machine = capture.host->machine();
    std::memcpy(capture.planes, machine.vga.planes, sizeof capture.planes);
    std::memcpy(capture.dac, machine.vga.dac, sizeof capture.dac);
    capture.extent = extent;
    capture.taken = true;
    // What follows (fade-out, exit screen) is not part of the picture, and
    // the exit screen is not wanted on the terminal.
    capture.host->echoConsole = false;
    capture.host->KeyDownAt(static_cast<double>(machine.clock.nowNs) / 1e6, EscMake, EscCharacter);
}

std::uint8_t PixelAt(const Capture& capture, int line, int x) {
    return capture.planes[x & 3][BytesPerLine * line + (x >> 2)];
}

// The lines the file drew: the larger of where the walk's cursor ended (its
// page and row, the row counted when it holds a cell) and the last line
// holding any colour but 0 and the caption's, which also covers files that
// moved the cursor back up or ran past page 4. A cell is 4 lines in the
// normal view, 1 in the small view. At least 1, at most 800.
int LinesDrawn(const Capture& capture) {
    const ViewExtent& extent = capture.extent;
    int rowsPerPage = extent.small ? 200 : 50;
    int lineHeight = extent.small ? 1 : 4;
    long rows = static_cast<long>(extent.page - 1) * rowsPerPage + extent.row + (extent.column > 0 ? 1 : 0);
    long lines = rows * lineHeight;
    int lastInk = -1;
    for (int line = VirtualLines - 1; line >= 0 && lastInk < 0; --line) {
        for (int x = 0; x < ScreenWidth; ++x) {
            std::uint8_t pixel = PixelAt(capture, line, x);
            if (pixel != 0 && pixel != CaptionGrey && pixel != CaptionWhite) {
                lastInk = line;
                break;
            }
        }
    }
    long inkLines = (lastInk + 1 + lineHeight - 1) / lineHeight * lineHeight;
    lines = std::max(lines, inkLines);
    return static_cast<int>(std::clamp(lines, 1L, static_cast<long>(VirtualLines)));
}

struct Options {
    std::string input;
    std::string output;
    std::string mode;
    bool hasMode = false;
    bool crop = false;
    bool aspect = false;
    int scale = 1;
};

constexpr const char* UsageLine =
    "usage: tessarin-render INPUT OUTPUT.png [MODE] [--crop] [--scale N] [--aspect]\n";
constexpr const char* OptionsText =
    "  MODE as tessarin's second argument: beginning with s or S, the small view\n"
    "  --crop     only the lines the file drew (in the small view, its 80 columns)\n"
    "  --scale N  each pixel N x N (1 to 8)\n"
    "  --aspect   each pixel 1.2 times as tall, as on a 4:3 screen\n"
    "OUTPUT.png must end in .png, and a file already there must be a PNG.\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "tessarin-render: %s\n%s(tessarin-render --help tells more)\n", problem.c_str(),
                 UsageLine);
    return 2;
}

bool EndsWithPng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

enum class Parse { Run, Help, Version, Bad };

Parse ParseOptions(int argc, char** argv, Options& options, std::string& problem) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            return Parse::Help;
        } else if (!optionsEnded && argument == "--version") {
            return Parse::Version;
        } else if (!optionsEnded && argument == "--crop") {
            options.crop = true;
        } else if (!optionsEnded && argument == "--aspect") {
            options.aspect = true;
        } else if (!optionsEnded && argument == "--scale") {
            char* end = nullptr;
            long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || *end != '\0' || n < 1 || n > MaxScale) {
                problem = "--scale needs a whole number from 1 to 8";
                return Parse::Bad;
            }
            options.scale = static_cast<int>(n);
            ++i;
        } else if (!optionsEnded && argument.rfind("--", 0) == 0) {
            problem = "unknown option " + argument;
            return Parse::Bad;
        } else {
            positional.push_back(argument);
        }
    }
    // Several files given as the single form would take the second as the
    // output and overwrite it: they are refused before anything is read.
    const std::string batchHint = "several files are rendered with: tessarin-render -o DIR INPUT...";
    if (positional.size() > 3) {
        problem = "one INPUT and one OUTPUT.png at a time; " + batchHint;
        return Parse::Bad;
    }
    if (positional.size() >= 2 && !EndsWithPng(positional[1])) {
        problem = "the output name " + positional[1] + " does not end in .png (" + batchHint + ")";
        return Parse::Bad;
    }
    if (positional.size() < 2) {
        problem = "needs INPUT, OUTPUT.png and at most a MODE";
        return Parse::Bad;
    }
    options.input = positional[0];
    options.output = positional[1];
    if (positional.size() == 3) {
        options.mode = positional[2];
        options.hasMode = true;
    }
    return Parse::Run;
}

// Empty when the picture may go to output: nothing is there, or a PNG that
// is not the input itself. Else why not.
std::string RefusalToWrite(const std::string& input, const std::string& output) {
    struct stat target {};
    if (stat(output.c_str(), &target) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    if (!S_ISREG(target.st_mode)) return "it is not a regular file";
    struct stat source {};
    if (stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
        return "it is the input";
    static constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8] = {};
    std::FILE* file = std::fopen(output.c_str(), "rb");
    if (file == nullptr) return std::strerror(errno);
    std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got != sizeof head || std::memcmp(head, Signature, sizeof head) != 0) return "it is not a PNG file";
    return "";
}

// Writes the PNG under a temporary name beside output and renames it over
// output once it is complete, so that a failed write leaves nothing behind
// and an earlier picture stays whole.
bool WritePictureFile(const std::string& output, int width, int height, const std::uint8_t* pixels,
                      const std::uint8_t palette[256][3]) {
    std::string::size_type slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string temporary = folder + "." + base + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        written = false;
    } else {
        written = WritePngPaletted(file, width, height, pixels, palette) && written;
        written = std::fclose(file) == 0 && written;
    }
    if (written && std::rename(temporary.c_str(), output.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

// The part of the virtual screen that becomes the picture.
struct Region {
    int left = 0;
    int columns = ScreenWidth;
    int lines = VirtualLines;
};

Region PictureRegion(const Capture& capture, const Options& options) {
    Region region;
    if (!options.crop) return region;
    region.lines = LinesDrawn(capture);
    if (capture.extent.small) {
        region.left = SmallViewLeft;
        region.columns = SmallViewColumns;
    }
    return region;
}

// The region's pixels, each widened by scale and made taller by scale (and
// by 1.2 with aspect), nearest neighbour.
std::vector<std::uint8_t> BuildPicture(const Capture& capture, const Region& region, const Options& options,
                                       int& width, int& height) {
    int n = options.scale;
    width = region.columns * n;
    height = options.aspect ? (6 * n * region.lines + 2) / 5 : region.lines * n;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        int line = options.aspect ? 5 * y / (6 * n) : y / n;
        std::uint8_t* row = &pixels[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) row[x] = PixelAt(capture, line, region.left + x / n);
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string problem;
    switch (ParseOptions(argc, argv, options, problem)) {
        case Parse::Help:
            std::fputs(UsageLine, stdout);
            std::fputs(OptionsText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        case Parse::Version:
            std::puts("tessarin-render " TESSARIN_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 3;
        case Parse::Bad:
            return Usage(problem);
        case Parse::Run:
            break;
    }
    std::string refusal = RefusalToWrite(options.input, options.output);
    if (!refusal.empty()) {
        std::fprintf(stderr, "tessarin-render: will not write %s: %s\n", options.output.c_str(),
                     refusal.c_str());
        return 2;
    }

    HeadlessHost host;
    host.echoConsole = true;
    host.colorConsole = isatty(STDOUT_FILENO) != 0;
    auto capture = std::make_unique<Capture>();
    capture->host = &host;
    std::vector<std::string> arguments{options.input};
    if (options.hasMode) arguments.push_back(options.mode);
    activeCapture = capture.get();
    int code = host.RunFunction(
        [] {
            SetViewShownHandler(TakePicture);
            ProgramMain();
        },
        arguments);
    activeCapture = nullptr;
    std::fflush(stdout);
    if (code != 0) return code;
    if (!capture->taken) {
        std::fprintf(stderr, "tessarin-render: the view ended before its picture was shown\n");
        return 3;
    }

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels =
        BuildPicture(*capture, PictureRegion(*capture, options), options, width, height);
    std::uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = DacTo8Bit(capture->dac[i][c]);
    if (!WritePictureFile(options.output, width, height, pixels.data(), palette)) {
        std::fprintf(stderr, "tessarin-render: cannot write %s\n", options.output.c_str());
        return 3;
    }
    return 0;
}
