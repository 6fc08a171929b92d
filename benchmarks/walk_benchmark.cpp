// The viewer's walk of one file as the view runs it between the caption and
// the fade: LoadFileBuffer, then InterpretAnsiBuffer, which hands every cell
// to RenderCell and so to PutPlanarPixel on the machine model.
//
// Each also with the draw record on (platform/draw_record.h), as the whole
// piece walks: what the record costs beside the walk without it.
//
// Files: the largest of ../shared/samples (left out when the directory is
// absent) and a generated file of 65,534 bytes (the buffer's capacity) with
// colour changes, shades, blocks and text on every row. Each in the normal
// and the small view.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/draw_record.h"
#include "platform/pc.h"
#include "program/vga/linear_mode.h"
#include "program/vga/planar_mode.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_mode.h"
#include "tests/support/program_piece.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t CapacityBytes = 65534;

// Rows of 79 cells: a colour sequence every few cells (foreground, bright,
// background drawn from a fixed sequence), then a run of shades, blocks or
// letters; CR LF after each row. Cut to exactly `size` bytes.
std::string GeneratedArt(std::size_t size) {
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    static const std::uint8_t Codes[] = {176, 177, 178, 219, 220, 223, ' ', 'A', 'n', 's', '#', 196, 205};
    std::string out;
    while (out.size() < size) {
        int column = 0;
        while (column < 79) {
            out += "\x1b[";
            if (next(4) == 0) out += "0;";
            if (next(2) == 0) out += "1;";
            out += '3';
            out += std::to_string(next(8));
            out += ";4";
            out += std::to_string(next(8));
            out += 'm';
            int run = 1 + static_cast<int>(next(6));
            for (int i = 0; i < run && column < 79; ++i, ++column)
                out += static_cast<char>(Codes[next(sizeof Codes)]);
        }
        out += "\r\n";
    }
    out.resize(size);
    return out;
}

std::string LargestSample() {
    std::error_code error;
    fs::path directory = TESSARIN_SAMPLES_DIR;
    if (!fs::is_directory(directory, error)) return {};
    fs::path largest;
    std::uintmax_t largestSize = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::uintmax_t size = entry.file_size(error);
        if (!error && size > largestSize) {
            largestSize = size;
            largest = entry.path();
        }
    }
    return largest.string();
}

// Runs the loop inside the headless machine, set up as ViewAnsiFile leaves it
// just before loading: the planar mode, page 1 the draw page. With
// recording, the draw record is on (as for the whole piece), emptied before
// each walk.
void WalkFile(benchmark::State& state, const std::string& path, bool small, bool recording) {
    if (path.size() > 255) {
        state.SkipWithError("path longer than a DOS name can be");
        return;
    }
    HeadlessHost host;
    std::uint16_t loaded = 0;
    std::vector<std::uint8_t> room(recording ? DrawRecordRoom : 0);
    DrawRecord record{room.data(), room.size(), 0, 0};
    HeadlessOptions options;
    options.timeLimitMs = 0;
    if (recording) options.drawRecord = &record;
    int code = RunPiece(
        host,
        [&] {
            AllocateFileBuffer();
            SetMode13h();
            InitPlanarState();
            EnterPlanarMode();
            const Text name = TextOf(path.c_str());
            ViewMode = small ? TextOf("small") : TextOf("normal");
            for (auto _ : state) {
                record.size = 0;
                SetDrawPage(1);
                LoadFileBuffer(name);
                InterpretAnsiBuffer(ViewMode);
                benchmark::DoNotOptimize(ShadeColorTable.Count);
            }
            loaded = static_cast<std::uint16_t>(FileBuffer.EndOffset - 1);
        },
        {}, options);
    if (code != 0) {
        state.SkipWithError(
            ("the walk ended the program, exit code " + std::to_string(code) + ": " + host.console())
                .c_str());
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * loaded);
    state.counters["bytes"] = loaded;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    fs::path generated =
        fs::temp_directory_path() / ("tessarin-bench-" + std::to_string(::getpid()) + ".ANS");
    {
        std::ofstream out(generated, std::ios::binary);
        out << GeneratedArt(CapacityBytes);
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", generated.c_str());
            return 1;
        }
    }
    std::vector<std::pair<std::string, std::string>> files{{"Generated64K", generated.string()}};
    std::string sample = LargestSample();
    if (sample.empty()) {
        std::fprintf(stderr, "no samples in %s: only the generated file is walked\n", TESSARIN_SAMPLES_DIR);
    } else {
        files.insert(files.begin(), {"LargestSample/" + fs::path(sample).filename().string(), sample});
    }
    for (const auto& [label, path] : files) {
        for (bool small : {false, true}) {
            for (bool recording : {false, true}) {
                std::string name =
                    "Walk/" + label + (small ? "/small" : "/normal") + (recording ? "/recorded" : "");
                benchmark::RegisterBenchmark(name.c_str(), WalkFile, path, small, recording)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove(generated, error);
    return 0;
}
