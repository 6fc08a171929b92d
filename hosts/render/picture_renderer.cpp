#include "hosts/render/picture_renderer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "hosts/png/png_file.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace {

constexpr int ScreenWidth = 320;
constexpr int VirtualLines = 800;
constexpr int BytesPerLine = 80;  // a multiple of 8: LineHasInk reads eight at a time
// The caption's colours: the file itself never draws with them.
constexpr std::uint8_t CaptionGrey = 254;
constexpr std::uint8_t CaptionWhite = 255;

using Planes = std::uint8_t[4][65536];

// Maps the pages of [bytes, bytes + size) in one call instead of a page
// fault each (a fault costs about twice as much): for reading, pages never
// written map the zero page; for writing, fresh pages are allocated. A
// kernel without the call (before Linux 5.14) faults them in as before.
void MapPages(const void* bytes, std::size_t size, int advice) {
    constexpr std::uintptr_t PageMask = 4095;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes) & ~PageMask;
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes) + size + PageMask) & ~PageMask;
    madvise(reinterpret_cast<void*>(start), end - start, advice);
}

std::uint8_t PixelAt(const Planes& planes, int line, int x) {
    return planes[x & 3][BytesPerLine * line + (x >> 2)];
}

bool LineHasInk(const Planes& planes, int line) {
    for (int plane = 0; plane < 4; ++plane) {
        const std::uint8_t* bytes = &planes[plane][BytesPerLine * line];
        // Most lines below a picture are all 0: eight bytes are looked at
        // together, and one by one only where any is not 0.
        for (int i = 0; i < BytesPerLine; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes + i, sizeof eight);
            if (eight == 0) continue;
            for (int k = i; k < i + 8; ++k)
                if (bytes[k] != 0 && bytes[k] != CaptionGrey && bytes[k] != CaptionWhite) return true;
        }
    }
    return false;
}

// The lines the file drew: the larger of where the walk's cursor ended (its
// page and row, the row counted when it holds a cell) and the last line
// holding any colour but 0 and the caption's, which also covers files that
// moved the cursor back up or ran past page 4. A cell is 4 lines in the
// normal view, 1 in the small view. At least 1, at most 800.
int LinesDrawn(const Planes& planes, const ViewExtent& extent) {
    int rowsPerPage = extent.small ? 200 : 50;
    int lineHeight = extent.small ? 1 : 4;
    long rows = static_cast<long>(extent.page - 1) * rowsPerPage + extent.row + (extent.column > 0 ? 1 : 0);
    long lines = rows * lineHeight;
    int lastInk = VirtualLines - 1;
    while (lastInk >= 0 && !LineHasInk(planes, lastInk)) --lastInk;
    long inkLines = (lastInk + 1 + lineHeight - 1) / lineHeight * lineHeight;
    lines = std::max(lines, inkLines);
    return static_cast<int>(std::clamp(lines, 1L, static_cast<long>(VirtualLines)));
}

// The part of the virtual screen that becomes the picture.
struct Region {
    int left = 0;
    int columns = ScreenWidth;
    int lines = VirtualLines;
};

Region PictureRegion(const Planes& planes, const ViewExtent& extent, const PictureOptions& options) {
    Region region;
    if (!options.crop) return region;
    region.lines = LinesDrawn(planes, extent);
    region.left = extent.left;
    region.columns = extent.columns;
    return region;
}

// One line of the region, each pixel repeated scale times.
void BuildRow(const Planes& planes, int line, const Region& region, int scale, std::uint8_t* row) {
    if (scale == 1 && region.left == 0 && region.columns == ScreenWidth) {
        // The planes interleave: x = 4 * byte + plane.
        const std::uint8_t* p0 = &planes[0][BytesPerLine * line];
        const std::uint8_t* p1 = &planes[1][BytesPerLine * line];
        const std::uint8_t* p2 = &planes[2][BytesPerLine * line];
        const std::uint8_t* p3 = &planes[3][BytesPerLine * line];
        for (int i = 0; i < BytesPerLine; ++i) {
            row[4 * i] = p0[i];
            row[4 * i + 1] = p1[i];
            row[4 * i + 2] = p2[i];
            row[4 * i + 3] = p3[i];
        }
        return;
    }
    for (int x = 0; x < region.columns; ++x) {
        std::uint8_t pixel = PixelAt(planes, line, region.left + x);
        for (int k = 0; k < scale; ++k) row[x * scale + k] = pixel;
    }
}

}  // namespace

void PictureRenderer::TakePicture(const ViewExtent& extent) {
    Machine& machine = host_.machine();
    const Planes& planes = machine.vga.planes;
    const PictureOptions& options = *options_;
    Region region = PictureRegion(planes, extent, options);
    int n = options.scale;
    int width = region.columns * n;
    int height = options.aspect ? (6 * n * region.lines + 2) / 5 : region.lines * n;
    // The picture is built as PNG scanlines: a filter byte, then the row.
    std::size_t stride = static_cast<std::size_t>(width) + 1;
    std::uint8_t* scanlines = scanlines_.Reserve(stride * height);
    // The planes are read (all of them, or up from the last line when
    // cropping) and every scanline byte is written.
    MapPages(planes, sizeof planes, MADV_POPULATE_READ);
    MapPages(scanlines, stride * height, MADV_POPULATE_WRITE);
    // Output rows showing the same source line are copies of the first.
    int builtLine = -1;
    for (int y = 0; y < height; ++y) {
        int line = options.aspect ? 5 * y / (6 * n) : y / n;
        std::uint8_t* scanline = &scanlines[stride * y];
        if (line == builtLine) {
            std::copy(scanline - stride, scanline, scanline);
        } else {
            scanline[0] = PngFilterNone;
            BuildRow(planes, line, region, n, scanline + 1);
            builtLine = line;
        }
    }
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette_[i][c] = DacTo8Bit(machine.vga.dac[i][c]);
    result_.width = width;
    result_.height = height;
    result_.shown = true;
}

const RenderedFile& PictureRenderer::Render(const std::string& input, const PictureOptions& options,
                                            const std::string& entry, std::unique_ptr<Drive> drive) {
    result_ = RenderedFile{};
    options_ = &options;
    host_.ClearScript();
    HeadlessOptions run;
    run.echoConsole = echo;
    run.colorConsole = colorEcho;
    std::vector<std::string> arguments{input};
    if (!entry.empty()) arguments.push_back(entry);
    if (options.hasMode) arguments.push_back(options.mode);
    // What would follow the view (the fade-out, the exit screen) is not part
    // of the picture: the run ends when the view is shown.
    run.endAtView = true;
    // The input is served as every host serves it; without an entry it names
    // the file to picture, which is not looked into for a pack (that loads
    // the archive library, which costs more than the picture does) and makes
    // no selector.
    run.firstArgumentNamesAFile = entry.empty();
    run.drawRecord = options.drawRecord;
    result_.exitCode = host_.Run(arguments, run, std::move(drive));
    if (host_.outcome().result.endedAtView) TakePicture(host_.machine().view.extent);
    if (result_.exitCode == 0 && result_.shown &&
        !EncodePngPalettedScanlines(result_.width, result_.height, scanlines_.bytes.get(), palette_,
                                    result_.png))
        result_.png.clear();
    return result_;
}

std::string NoPictureReason(const RenderedFile& picture, const PictureRenderer& renderer) {
    if (picture.exitCode == 1) return "cannot be opened";
    if (picture.exitCode == 124) return "the view did not end within the time limit";
    if (picture.exitCode != 0) {
        // The program's last line on its console: a run-time error report.
        const std::string& console = renderer.console();
        std::size_t end = console.find_last_not_of("\r\n");
        if (end == std::string::npos) return "";
        std::size_t start = console.find_last_of("\r\n", end);
        start = start == std::string::npos ? 0 : start + 1;
        return Cp437AsUtf8(std::string_view(console).substr(start, end + 1 - start));
    }
    if (!picture.shown) return "the view ended before its picture was shown";
    if (picture.png.empty()) return "the picture could not be encoded";
    return "";
}
