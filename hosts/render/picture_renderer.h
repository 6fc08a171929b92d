// One ANSI file to one picture: the program itself runs on the headless
// machine with the file (and the view mode) as its command line until the
// view is shown, its fade-in complete; the picture is then taken from the
// machine's planes, its DAC and the record of the view.
//
// The picture: 8-bit palette indices, 320 pixels a line; line l, column x of
// the 800-line virtual screen is the byte of plane x mod 4 at offset
// 80 * l + x div 4; the palette is the DAC, each 6-bit component c stored as
// (c * 255 + 31) / 63.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/png/png_file.h"

struct PictureOptions {
    std::string mode;  // the program's second argument, when hasMode
    bool hasMode = false;
    // Only the lines the file drew (see LinesDrawn), at least one; in the
    // small view also only its 80 columns, x 119-198 (the columns the view
    // says it draws in).
    bool crop = false;
    // Each pixel scale x scale (1 to 8).
    int scale = 1;
    // Each pixel 1.2 times as tall as it is wide, as the 320 x 200 mode shows
    // on a 4:3 screen: output row y shows source line floor(5 * y / (6 * N)),
    // the height is 6 * N * lines / 5 rounded; with scale 5 every line is
    // exactly 6 rows.
    bool aspect = false;
    // Keeps what the viewer draws during the run (platform/draw_record.h):
    // the gallery's thumbnail run gives the whole piece's cells this way
    // (PieceOfSmallView, hosts/piece). Null: nothing kept.
    DrawRecord* drawRecord = nullptr;
};

inline constexpr int MaxScale = 8;

struct RenderedFile;
class PictureRenderer;
// Why a run gave no picture, as a person is told; empty when it gave one.
std::string NoPictureReason(const RenderedFile& picture, const PictureRenderer& renderer);

struct RenderedFile {
    int exitCode =
        0;  // the program's own (0; 1 for a missing file; a DOS error number), 124 past the time limit
    bool shown = false;  // the view reached the end of its fade-in
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> png;  // the picture's PNG file when shown and encoded
};

// Renders one file after another on one machine; each run starts from the
// machine's power-on state, so nothing carries over from one file to the
// next. A renderer has its own machine (its host's), picture and buffers.
// A run also uses what is one per process: the program's state (plain
// procedures over global variables) and the machine the model's calls
// reach (CurrentMachine, set at power-on), since the program calls the PC
// with no handle, as a DOS program calls the one PC it runs on. So one
// renderer runs at a time in a process, whatever the thread; the batch
// renders side by side in worker processes.
class PictureRenderer {
public:
    // The console goes to standard output when echo is set (with colours
    // when colorEcho), up to the moment the picture is taken.
    bool echo = false;
    bool colorEcho = false;

    // input is the program's first argument, served as every host serves it
    // (hosts/run): with an entry, input is a pack, served as the current
    // directory, and the entry is the program's first argument; without one,
    // input is the file to picture (served only when its name has a blank).
    // With a drive, the drive is served instead and input names a file on it.
    const RenderedFile& Render(const std::string& input, const PictureOptions& options,
                               const std::string& entry = "", std::unique_ptr<Drive> drive = nullptr);
    // What the program wrote to its console in the last run (code page 437).
    const std::string& console() const { return host_.console(); }

private:
    void TakePicture(const ViewExtent& extent);

    HeadlessHost host_;
    const PictureOptions* options_ = nullptr;
    UncheckedBuffer scanlines_;  // the picture's rows as the PNG holds them
    std::uint8_t palette_[256][3] = {};
    RenderedFile result_;
};
