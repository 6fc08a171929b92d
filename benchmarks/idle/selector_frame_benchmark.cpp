// The selector's own work for one display frame on the headless machine
// model, as RunSelector's loop does it: the retrace wait, StepFadeIn,
// StepStarField and the key poll; then the window's share of the frame:
// ScanOut and the conversion of the 320 x 200 indices to 32-bit pixels
// through the DAC, which the window host does for every changed frame.
//
// The selector screen is the one of a folder of 30 names. Each benchmark
// also runs the parts on their own, to show where a frame's time goes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "hosts/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_loop.h"
#include "program/selector/selector_screen.h"
#include "program/vga/linear_mode.h"
#include "tests/support/program_piece.h"

namespace {

namespace fs = std::filesystem;

constexpr double NoLimitMs = 1e12;  // virtual time runs on by a frame per iteration

// A visit's set-up over a folder of 30 small files, as StartVisit does it.
void SetUpVisit() {
    fs::path folder = fs::temp_directory_path() / ("tessarin-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (int i = 0; i < 30; ++i) std::ofstream(folder / ("ART" + std::to_string(i) + ".ANS")) << "x";
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    ScanDirectory();
    fs::current_path(previous);
    fs::remove_all(folder);
    Selection = {0, 0};
    SetMode13h();
    InitStarField();
    DrawSelectorScreen();
    LastKey = NoCommandKey;
    FadeLevel = 63;
    FadePhase = 1;
    HighlightedCell = Selection;
}

// The window host's per-frame conversion (hosts/sdl_host.cpp Draw) without
// the texture: scan-out, then each index through the DAC to ARGB.
void ConvertFrame(const Machine& m, std::uint32_t* out) {
    static std::uint8_t indices[200][320];
    ScanOut(m, indices);
    std::uint32_t colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = 0xFF000000u | static_cast<std::uint32_t>(DacTo8Bit(m.vga.dac[i][0])) << 16 |
                    static_cast<std::uint32_t>(DacTo8Bit(m.vga.dac[i][1])) << 8 | DacTo8Bit(m.vga.dac[i][2]);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) out[y * 320 + x] = colors[indices[y][x]];
}

void RunOnModel(benchmark::State& state, const std::function<void(HeadlessHost&)>& body) {
    HeadlessHost host;
    int code = RunPiece(host,
                        [&] {
                            SetUpVisit();
                            body(host);
                        },
                        {}, {.timeLimitMs = NoLimitMs});
    if (code != 0) state.SkipWithError("the model ended the run");
}

enum class Fade { Running, Done };

// Restarts the fade when it has finished, so that every frame fades.
void KeepFading(Fade fade) {
    if (fade == Fade::Running && FadePhase == 3) {
        FadePhase = 1;
        FadeLevel = 63;
    }
}

void SettleFade() {
    while (FadePhase != 3) StepFadeIn();
}

void BM_SelectorFrame(benchmark::State& state, Fade fade) {
    RunOnModel(state, [&](HeadlessHost& host) {
        static std::uint32_t pixels[200 * 320];
        if (fade == Fade::Done) SettleFade();
        for (auto _ : state) {
            WaitRetrace();
            StepFadeIn();
            StepStarField();
            benchmark::DoNotOptimize(KeyPressed());
            ConvertFrame(host.machine(), pixels);
            benchmark::ClobberMemory();
            KeepFading(fade);
        }
    });
}

void BM_ProgramFrame(benchmark::State& state, Fade fade) {
    RunOnModel(state, [&](HeadlessHost&) {
        if (fade == Fade::Done) SettleFade();
        for (auto _ : state) {
            WaitRetrace();
            StepFadeIn();
            StepStarField();
            benchmark::DoNotOptimize(KeyPressed());
            KeepFading(fade);
        }
    });
}

void BM_StepFadeIn(benchmark::State& state) {
    RunOnModel(state, [&](HeadlessHost&) {
        for (auto _ : state) {
            StepFadeIn();
            KeepFading(Fade::Running);
        }
    });
}

void BM_StepStarField(benchmark::State& state) {
    RunOnModel(state, [&](HeadlessHost&) {
        for (auto _ : state) StepStarField();
    });
}

void BM_KeyPoll(benchmark::State& state) {
    RunOnModel(state, [&](HeadlessHost&) {
        for (auto _ : state) {
            WaitRetrace();
            benchmark::DoNotOptimize(KeyPressed());
        }
    });
}

void BM_ScanOut(benchmark::State& state) {
    RunOnModel(state, [&](HeadlessHost& host) {
        static std::uint8_t indices[200][320];
        for (auto _ : state) {
            ScanOut(host.machine(), indices);
            benchmark::ClobberMemory();
        }
    });
}

void BM_ScanOutToPixels(benchmark::State& state) {
    RunOnModel(state, [&](HeadlessHost& host) {
        static std::uint32_t pixels[200 * 320];
        for (auto _ : state) {
            ConvertFrame(host.machine(), pixels);
            benchmark::ClobberMemory();
        }
    });
}

BENCHMARK_CAPTURE(BM_SelectorFrame, fading, Fade::Running)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectorFrame, faded, Fade::Done)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProgramFrame, fading, Fade::Running)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ProgramFrame, faded, Fade::Done)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepFadeIn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepStarField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOutToPixels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
