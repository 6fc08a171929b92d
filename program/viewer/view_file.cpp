#include "program/viewer/view_file.h"

#include "platform/pc.h"
#include "program/art/intro_logo.h"
#include "program/art/text_colors.h"
#include "program/vga/linear_mode.h"
#include "program/vga/planar_mode.h"
#include "program/vga/working_palette.h"
#include "program/viewer/ansi_interpreter.h"
#include "program/viewer/cell_renderer.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_mode.h"

std::uint16_t TopLine;

namespace {

constexpr std::uint16_t KeyboardDataPort = 0x60;
constexpr std::uint16_t InterruptMaskPort = 0x21;
constexpr std::uint8_t MaskKeyboardInterrupt = 0x02;
constexpr std::uint8_t UnmaskAll = 0x00;

constexpr std::uint8_t EnterMake = 0x1C;
constexpr std::uint8_t EnterBreak = 0x9C;
constexpr std::uint8_t EscMake = 0x01;
constexpr std::uint8_t SpaceMake = 0x39;
constexpr std::uint8_t UpMake = 0x48;
constexpr std::uint8_t DownMake = 0x50;

constexpr std::uint8_t CaptionGrey = 254;
constexpr std::uint8_t CaptionWhite = 255;

void BlackOutColors() {
    for (int index = 0; index <= 253; ++index) SetDacColor(static_cast<std::uint8_t>(index), 0, 0, 0);
    SetDacColor(CaptionGrey, 50, 50, 50);
    SetDacColor(CaptionWhite, 63, 63, 63);
}

// The grey reaches 0 after 51 steps and stays; the white after 64.
void FadeCaption() {
    for (std::uint8_t s = 0; s <= 63; ++s) {
        if (s < 51) {
            std::uint8_t grey = static_cast<std::uint8_t>(50 - s);
            SetDacColor(CaptionGrey, grey, grey, grey);
        }
        std::uint8_t white = static_cast<std::uint8_t>(63 - s);
        SetDacColor(CaptionWhite, white, white, white);
        WaitRetrace();
    }
}

bool IsExitKey(std::uint8_t scanCode) {
    return scanCode == EnterMake || scanCode == EscMake || scanCode == SpaceMake;
}

}  // namespace

void DrawIntroLogo() {
    for (int frame = 0; frame <= 9; ++frame) {
        for (int row = 0; row <= frame; ++row) {
            // Column 64 reads the first byte of the next row (or the final 0),
            // which is never ink; columns 0-2 are blank and not drawn.
            for (int column = 3; column <= 64; ++column) {
                std::uint8_t value = IntroLogo[64 * row + column];
                std::uint8_t color = value >= 250 ? static_cast<std::uint8_t>(value + 1) : 0;
                PutPlanarPixel(static_cast<std::uint16_t>(column - 3),
                               static_cast<std::uint8_t>(198 - frame + row), color);
            }
        }
        Delay(1);
        WaitRetrace();
    }
}

void SetViewColors(std::uint8_t level) {
    for (int i = 1; i <= 15; ++i) {
        SetFadedDacColor(static_cast<std::uint8_t>(i), TextColorTable[i], level);
    }
    // Entries from 238 on are drawn with the index of another entry and have
    // no DAC entry of their own to program.
    std::uint16_t last = ShadeColorTable.Count;
    if (last > ShadeEntriesWithOwnIndex) last = ShadeEntriesWithOwnIndex;
    for (std::uint16_t e = 1; e <= last; ++e) {
        SetFadedDacColor(ShadeColorIndex(e), WorkingPalette[e], level);
    }
    WaitRetrace();
}

// The port keeps the last scan code, so a held cursor key moves the picture
// one line per retrace until its break code replaces it. The keyboard
// interrupt stays masked meanwhile so the system handler cannot take codes.
void RunScrollLoop() {
    PortOut(InterruptMaskPort, MaskKeyboardInterrupt);
    std::uint8_t key;
    do {
        key = PortIn(KeyboardDataPort);
        if (key == EnterBreak) continue;
        if (key == UpMake && TopLine > 0) --TopLine;
        if (key == DownMake && TopLine < LastTopLine) ++TopLine;
        WaitRetrace();
        SetStartAddress(static_cast<std::uint16_t>(80 * TopLine));
    } while (!IsExitKey(key));
    PortOut(InterruptMaskPort, UnmaskAll);
}

void ViewAnsiFile(const Text& name, const Text& viewMode) {
    RequireVga();
    SetMode13h();
    InitPlanarState();
    EnterPlanarMode();
    SetDrawPage(4);
    SetVisiblePage(4);
    BlackOutColors();
    DrawIntroLogo();
    SetDrawPage(1);
    LoadFileBuffer(name);
    InterpretAnsiBuffer(viewMode);
    FadeCaption();
    SetStartAddress(0);
    for (int level = 63; level >= 0; --level) SetViewColors(static_cast<std::uint8_t>(level));
    bool small = IsSmallView(viewMode);
    ViewShown(name, {AnsiWalk.PageNumber, CellCursor.Row, CellCursor.Column, small,
                     small ? SmallViewLeft : std::uint16_t{0}, small ? SmallViewColumns : NormalViewColumns,
                     static_cast<std::uint8_t>(PenState.Foreground + PenState.Bright),
                     static_cast<std::uint8_t>(PenState.Background)});
    TopLine = 0;
    RunScrollLoop();
    for (int level = 0; level <= 63; ++level) SetViewColors(static_cast<std::uint8_t>(level));
}
