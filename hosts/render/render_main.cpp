// tessarin-render INPUT OUTPUT.png [MODE] [--crop] [--scale N] [--aspect]
//
// Runs the program itself on the headless machine with INPUT and MODE as its
// command line (so the start-up checks, the not-found line, the view-mode
// rule and the run-time error reports are the program's own) and writes the
// 800-line virtual screen as it stands when the fade-in is complete. INPUT
// and MODE reach the program as its command tail, so a name with blanks in
// it splits there just as it would for tessarin.
//
// The capture moment: the scroll loop begins by masking the keyboard
// interrupt (02h to port 21h), and nothing else on this path writes that
// value there. A port-write observer takes the picture at that write, when
// the last fade-in step has programmed the DAC, and hands the loop an Esc so
// that the view and then the program end normally.
//
// The picture: an 8-bit paletted PNG, 320 pixels wide; line l, column x is
// the byte of plane x mod 4 at offset 80 * l + x div 4; the palette is the
// DAC, each 6-bit component c stored as (c * 255 + 31) / 63.
//
// Options:
//   --crop     only the lines the file drew (see LinesDrawn), at least one
//   --scale N  each pixel N x N (N from 1 to 8)
//   --aspect   each pixel 1.2 times as tall as it is wide, as the 320 x 200
//              mode shows on a 4:3 screen: output row y shows source line
//              floor(5 * y / (6 * N)), the height is 6 * N * lines / 5
//              rounded; with --scale 5 every line is exactly 6 rows.
//
// Exit codes: the program's own (0; 1 for a missing file; the DOS error
// number of a failed read), 2 for a bad command line, 3 when the picture
// cannot be written.
#include <unistd.h>

#include <algorithm>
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
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/view_mode.h"

namespace {

constexpr int ScreenWidth = 320;
constexpr int VirtualLines = 800;
constexpr int BytesPerLine = 80;
constexpr std::uint16_t InterruptMaskPort = 0x21;
constexpr std::uint8_t MaskKeyboardInterrupt = 0x02;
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
    bool small = false;
    std::uint8_t page = 1;
    CellPosition cursor{};
    HeadlessHost* host = nullptr;
};

void ObservePortWrite(void* context, std::uint16_t port, std::uint8_t value) {
    Capture& capture = *static_cast<Capture*>(context);
    if (capture.taken || port != InterruptMaskPort || value != MaskKeyboardInterrupt) return;
    Machine& machine = CurrentMachine();
    std::memcpy(capture.planes, machine.vga.planes, sizeof capture.planes);
    std::memcpy(capture.dac, machine.vga.dac, sizeof capture.dac);
    capture.small = IsSmallView(ViewMode);
    capture.page = AnsiWalk.PageNumber;
    capture.cursor = CellCursor;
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
    int rowsPerPage = capture.small ? 200 : 50;
    int lineHeight = capture.small ? 1 : 4;
    long rows = static_cast<long>(capture.page - 1) * rowsPerPage + capture.cursor.Row +
                (capture.cursor.Column > 0 ? 1 : 0);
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

int Usage(const char* problem) {
    std::fprintf(stderr, "tessarin-render: %s\n", problem);
    std::fprintf(stderr,
                 "usage: tessarin-render INPUT OUTPUT.png [MODE] [--crop] [--scale N] [--aspect]\n"
                 "  MODE as tessarin's second argument: beginning with s or S, the small view\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options, const char*& problem) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--crop") {
            options.crop = true;
        } else if (!optionsEnded && argument == "--aspect") {
            options.aspect = true;
        } else if (!optionsEnded && argument == "--scale") {
            char* end = nullptr;
            long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || *end != '\0' || n < 1 || n > MaxScale) {
                problem = "--scale needs a whole number from 1 to 8";
                return false;
            }
            options.scale = static_cast<int>(n);
            ++i;
        } else if (!optionsEnded && argument.rfind("--", 0) == 0) {
            problem = "unknown option";
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 2 || positional.size() > 3) {
        problem = "needs INPUT, OUTPUT.png and at most a MODE";
        return false;
    }
    options.input = positional[0];
    options.output = positional[1];
    if (positional.size() == 3) {
        options.mode = positional[2];
        options.hasMode = true;
    }
    return true;
}

// The picture's first `lines` lines, each pixel widened by scale and made
// taller by scale (and by 1.2 with aspect), nearest neighbour.
std::vector<std::uint8_t> BuildPicture(const Capture& capture, int lines, const Options& options, int& width,
                                       int& height) {
    int n = options.scale;
    width = ScreenWidth * n;
    height = options.aspect ? (6 * n * lines + 2) / 5 : lines * n;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        int line = options.aspect ? 5 * y / (6 * n) : y / n;
        std::uint8_t* row = &pixels[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x) row[x] = PixelAt(capture, line, x / n);
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const char* problem = nullptr;
    if (!ParseOptions(argc, argv, options, problem)) return Usage(problem);

    HeadlessHost host;
    host.echoConsole = true;
    host.colorConsole = isatty(STDOUT_FILENO) != 0;
    auto capture = std::make_unique<Capture>();
    capture->host = &host;
    std::vector<std::string> arguments{options.input};
    if (options.hasMode) arguments.push_back(options.mode);
    Capture* target = capture.get();
    int code = host.RunFunction(
        [target] {
            Machine& machine = CurrentMachine();
            machine.portWriteObserver = ObservePortWrite;
            machine.portWriteContext = target;
            ProgramMain();
        },
        arguments);
    std::fflush(stdout);
    if (code != 0) return code;
    if (!capture->taken) {
        std::fprintf(stderr, "tessarin-render: the view ended before its picture was shown\n");
        return 3;
    }

    int lines = options.crop ? LinesDrawn(*capture) : VirtualLines;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels = BuildPicture(*capture, lines, options, width, height);
    std::uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = DacTo8Bit(capture->dac[i][c]);
    if (!WritePngPaletted(options.output, width, height, pixels.data(), palette)) {
        std::fprintf(stderr, "tessarin-render: cannot write %s\n", options.output.c_str());
        return 3;
    }
    return 0;
}
