#include "program/shell/program.h"

#include "platform/pc.h"
#include "program/art/exit_screen.h"
#include "program/selector/selector_loop.h"
#include "program/shell/program_state.h"
#include "program/shell/uncrunch.h"
#include "program/vga/linear_mode.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_file.h"
#include "program/viewer/view_mode.h"

namespace {

constexpr std::uint8_t Backspace = 8;
constexpr int ExitScreenRows = 13;
const char* const UsageText = "TESSARIN can be used from the command line: TESSARIN FILENAME.ANS [small]";

void WriteTested(const Text& text, const char* location) { EndOnError(ConsoleWriteText(text), location); }

char UpperCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// A second argument that begins with s or S selects the small view; any
// other text is kept as it is and selects the normal view.
void ChooseViewMode(const Text& argument) {
    ViewMode = argument;
    if (ViewMode.length > 0 && UpperCase(ViewMode.chars[0]) == 'S') ViewMode = TextOf("small");
}

[[noreturn]] void ReportNotFound(const Text& name) {
    // In code page 437: a small phi, a double and a single horizontal line.
    static constexpr std::uint8_t MarkBytes[4] = {0xED, 0xCD, 0xC4, 0x20};
    Text mark;
    for (std::uint8_t byte : MarkBytes) AppendChar(mark, static_cast<char>(byte));
    WriteTested(mark, "NotFound/message");
    WriteTested(name, "NotFound/message");
    WriteTested(TextOf(" not found!"), "NotFound/message");
    EndOnError(ConsoleWriteLineBreak(), "NotFound/message");
    DosEndProcess(1);
}

void WriteBannerCopy(std::uint8_t color) {
    ConsoleSetTextColor(color);
    WriteTested(TextOf(UsageText), "UsageBanner/text");
    Delay(500);
}

// Backspaces stop at the line's left edge, so the next copy starts where this
// one started, or at the start of the line it wrapped onto.
void ReturnToLineStart() {
    for (int i = 0; i < 80; ++i) EndOnError(ConsoleWriteChar(Backspace), "UsageBanner/backspace");
}

void RunCommandLineMode() {
    Text name = Argument(1);
    if (!FileExists(name)) ReportNotFound(name);
    ChooseViewMode(Argument(2));
    ViewAnsiFile(name, ViewMode);
}

// The exit screen is decoded onto a copy of the cleared text screen, which
// then replaces the screen whole.
void ShowExitScreen() {
    MemoryReadBytes(TextScreenSegment, 0, ExitScreenCopy, TextScreenBytes);
    UncrunchScreen(ExitScreen, ExitScreenCopy, ExitScreenLength);
    MemoryWriteBytes(TextScreenSegment, 0, ExitScreenCopy, TextScreenBytes);
}

void RunSelectorMode() {
    ShowUsageBanner();
    RunSelector();
    FlashWhite();
}

}  // namespace

std::uint8_t ExitScreenCopy[TextScreenBytes];

bool FileExists(const Text& name) {
    if (name.length == 0) return false;
    std::uint16_t handle = 0;
    if (DosOpenFile(name, DosAccessRead, handle) != 0) return false;
    return DosCloseFile(handle) == 0;
}

void ShowUsageBanner() {
    ConsoleSetTextBackground(0);
    WriteBannerCopy(15);
    ReturnToLineStart();
    WriteBannerCopy(7);
    ReturnToLineStart();
    WriteBannerCopy(8);
    ConsoleSetTextColor(15);
    ConsoleLowVideo();
}

void FlashWhite() {
    SetDacColor(0, 63, 63, 63);
    FillScreen(0);
    for (int level = 62; level >= 0; --level) {
        std::uint8_t v = static_cast<std::uint8_t>(level);
        SetDacColor(0, v, v, v);
        WaitRetrace();
    }
}

void EndNormally() {
    SetTextMode();
    ShowExitScreen();
    for (int i = 0; i < ExitScreenRows; ++i) EndOnError(ConsoleWriteLineBreak(), "EndNormally/line-break");
    FreeFileBuffer();
    DosEndProcess(0);
}

// The console is ready from power-on: the machine starts in 80 x 25 colour
// text with the cursor's colours current. The program's own state starts as
// in a fresh process, also when the process has run the program before.
void ProgramMain() {
    ResetProgramState();
    SetDisplayCloseHandler(EndNormally);
    RequireVga();
    AllocateFileBuffer();
    if (ArgumentCount() == 0) {
        RunSelectorMode();
    } else {
        RunCommandLineMode();
    }
    EndNormally();
}
