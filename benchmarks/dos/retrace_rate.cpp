// RETRACE.EXE: how often the program's retrace waits return per display
// frame on the machine it runs on, for the work the program does between
// two waits. The program's waits test the level of the retrace bit, so a
// machine that does that work in less time than the retrace lasts passes
// more than one wait in the same retrace; the model does one per frame.
//
// Run it in DOSBox at a cycles setting (or on a real PC) and read the
// table it leaves on the text screen: for each kind of step, the steps per
// 100 frames (100 is one per frame), timed by the BIOS clock over about two
// seconds; and how many polls the retrace bit stays set for.
//
// Linked with the DOS platform and the program's code, with an entry of its
// own in place of the program's.
#include "hosts/dos/dos_host.h"
#include "platform/pc.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_loop.h"
#include "program/selector/selector_screen.h"
#include "program/vga/linear_mode.h"
#include "program/vga/planar_mode.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/view_file.h"

namespace {

constexpr std::uint16_t BiosDataSegment = 0x0040;
constexpr std::uint16_t TickCountOffset = 0x6C;  // 18.2065 ticks a second
constexpr std::uint32_t MeasuredTicks = 36;
// Display frames per 100 ticks: 70.086 frames a second over 18.2065 ticks.
constexpr std::uint32_t FramesPer100Ticks = 385;

std::uint16_t Ticks() {
    return static_cast<std::uint16_t>(MemoryRead(BiosDataSegment, TickCountOffset) |
                                      MemoryRead(BiosDataSegment, TickCountOffset + 1) << 8);
}

void WaitForTick() {
    std::uint16_t start = Ticks();
    while (Ticks() == start) {
    }
}

// Steps per 100 frames: `run` takes `steps` steps of one retrace wait each.
std::uint32_t StepsPer100Frames(void (*run)(), std::uint32_t steps) {
    WaitForTick();
    std::uint16_t start = Ticks();
    run();
    std::uint32_t ticks = static_cast<std::uint16_t>(Ticks() - start);
    if (ticks == 0) ticks = 1;
    return steps * 100 * 100 / (ticks * FramesPer100Ticks);
}

constexpr int Repeats = 4;

// As the closing flash's fade: colour 0, then the wait; 63 steps.
void RunFlashes() {
    for (int i = 0; i < Repeats; ++i)
        for (int level = 62; level >= 0; --level) {
            std::uint8_t v = static_cast<std::uint8_t>(level);
            SetDacColor(0, v, v, v);
            WaitRetrace();
        }
}

// As the viewer's caption fade: two colours, then the wait; 64 steps.
void RunCaptionFades() {
    for (int i = 0; i < Repeats; ++i)
        for (std::uint8_t s = 0; s <= 63; ++s) {
            if (s < 51) SetDacColor(254, static_cast<std::uint8_t>(50 - s), 0, 0);
            SetDacColor(255, static_cast<std::uint8_t>(63 - s), 0, 0);
            WaitRetrace();
        }
}

// The viewer's own fade-in steps, SetViewColors for levels 63 to 0.
void RunViewFades() {
    for (int i = 0; i < Repeats; ++i)
        for (int level = 63; level >= 0; --level) SetViewColors(static_cast<std::uint8_t>(level));
}

// As a pass of the viewer's scroll loop with Down held: 256 passes.
void RunScrollPasses() {
    for (int pass = 0; pass < 4 * 64; ++pass) {
        std::uint8_t key = PortIn(0x60);
        if (key == 0x9C) continue;
        if (TopLine < LastTopLine) ++TopLine;
        WaitRetrace();
        SetStartAddress(static_cast<std::uint16_t>(80 * TopLine));
    }
}

// As a frame of the selector's loop: 128 frames, the two fade phases.
void RunSelectorFrames() {
    for (int frame = 0; frame < 128; ++frame) {
        WaitRetrace();
        StepFadeIn();
        StepStarField();
        if (KeyPressed()) ReadKey();
    }
}

// Polls in a row that see the retrace bit set, the longest of 70.
std::uint32_t RetracePolls() {
    std::uint32_t longest = 0;
    for (int frame = 0; frame < 70; ++frame) {
        while ((PortIn(0x3DA) & 0x08) != 0) {
        }
        WaitRetrace();
        std::uint32_t polls = 0;
        while ((PortIn(0x3DA) & 0x08) != 0) ++polls;
        if (polls > longest) longest = polls;
    }
    return longest;
}

void WriteNumber(std::uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) ConsoleWriteChar(static_cast<std::uint8_t>(digits[--n]));
}

void WriteLine(const char* label, std::uint32_t value) {
    ConsoleWriteText(TextOf(label));
    WriteNumber(value);
    ConsoleWriteLineBreak();
}

}  // namespace

void DosMain() {
    StartConsole();
    SetMode13h();
    std::uint32_t polls = RetracePolls();
    std::uint32_t flash = StepsPer100Frames(RunFlashes, Repeats * 63);
    std::uint32_t caption = StepsPer100Frames(RunCaptionFades, Repeats * 64);
    ShadeColorTable.Count = 0;
    std::uint32_t fade = StepsPer100Frames(RunViewFades, Repeats * 64);
    ShadeColorTable.Count = 100;
    std::uint32_t fadeShades = StepsPer100Frames(RunViewFades, Repeats * 64);
    InitPlanarState();
    EnterPlanarMode();
    TopLine = 0;
    std::uint32_t scroll = StepsPer100Frames(RunScrollPasses, 4 * 64);
    SetMode13h();
    ScanDirectory();
    InitStarField();
    DrawSelectorScreen();
    FadeLevel = 63;
    FadePhase = 1;
    std::uint32_t selector = StepsPer100Frames(RunSelectorFrames, 128);
    SetTextMode();
    WriteLine("retrace polls: ", polls);
    ConsoleWriteText(TextOf("steps per 100 frames, 100 being one per frame:"));
    ConsoleWriteLineBreak();
    WriteLine("flash: ", flash);
    WriteLine("caption fade: ", caption);
    WriteLine("view fade: ", fade);
    WriteLine("view fade, 100 shades: ", fadeShades);
    WriteLine("scroll: ", scroll);
    WriteLine("selector frame: ", selector);
    DosEndProcess(0);
}
