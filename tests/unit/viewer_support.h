// Helpers shared by the viewer and shell tests: a scratch directory that is
// the current directory while it lives, fixture files, and reads of the
// model's video memory as the 800-line virtual screen.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "program/vga/linear_mode.h"
#include "program/vga/planar_mode.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_mode.h"
#include "tests/support/program_piece.h"
#include "tests/support/scratch_folder.h"

namespace viewer_test {

using ::ScratchFolder;

inline void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The colour index at x (0-319) of line (0-799) of the virtual screen.
inline std::uint8_t VirtualPixel(const Machine& m, int x, int line) {
    return m.vga.planes[x & 3][(80 * line + (x >> 2)) & 0xFFFF];
}

inline std::uint16_t StartAddress(const Machine& m) {
    return static_cast<std::uint16_t>(m.vga.crtc[0x0C] << 8 | m.vga.crtc[0x0D]);
}

// Milliseconds of virtual time halfway into display frame f: a capture there
// sees what the program set up after that frame's retrace.
inline double FrameMiddleMs(std::uint64_t frame) {
    return static_cast<double>(FrameStartNs(frame)) / 1e6 + 7.0;
}

inline double NowMs(HeadlessHost& host) { return static_cast<double>(host.machine().clock.nowNs) / 1e6; }

// Walks bytes as the viewer does (planar mode, page 1 drawn on) in the view
// mode given, on a fresh machine; the host is kept for the checks.
inline std::unique_ptr<HeadlessHost> RunWalk(const std::string& bytes, const char* viewMode) {
    WriteFile("walk.ans", bytes);
    auto host = std::make_unique<HeadlessHost>();
    const std::string mode = viewMode;
    RunPiece(*host, [&mode] {
        AllocateFileBuffer();
        SetMode13h();
        InitPlanarState();
        EnterPlanarMode();
        SetDrawPage(1);
        ViewMode = TextOf(mode.c_str());
        LoadFileBuffer(TextOf("walk.ans"));
        InterpretAnsiBuffer(ViewMode);
    });
    return host;
}

}  // namespace viewer_test
