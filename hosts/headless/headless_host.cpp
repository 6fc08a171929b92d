#include "hosts/headless/headless_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include "hosts/png/png_file.h"
#include "hosts/terminal/terminal.h"

namespace {

constexpr double PressLengthMs = 30;

// The echo of the console on standard output. The exit screen goes through
// the same one as the stream before it, so that it starts on a line of its
// own after a line the stream left unfinished, as in the window's program.
TerminalConsole& EchoTerminal(bool color) {
    static TerminalConsole terminal(STDOUT_FILENO, false);
    static TerminalConsole colorTerminal(STDOUT_FILENO, true);
    return color ? colorTerminal : terminal;
}

std::uint64_t MsToNs(double ms) { return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms * 1e6 + 0.5); }

struct NamedKey {
    const char* name;
    std::uint8_t scanCode;
    std::uint8_t character;
};

constexpr NamedKey NamedKeys[] = {
    {"Up", 0x48, 0},   {"Down", 0x50, 0},   {"Left", 0x4B, 0},   {"Right", 0x4D, 0},     {"Enter", 0x1C, 13},
    {"Esc", 0x01, 27}, {"Space", 0x39, 32}, {"PageUp", 0x49, 0}, {"PageDown", 0x51, 0},  {"F1", 0x3B, 0},
    {"Home", 0x47, 0}, {"End", 0x4F, 0},    {"Tab", 0x0F, 9},    {"Backspace", 0x0E, 8},
};

// Set 1 scan codes of the US layout, unshifted and shifted characters.
constexpr const char* UnshiftedRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
constexpr const char* ShiftedRows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
constexpr std::uint8_t RowFirstScan[] = {0x02, 0x10, 0x1E, 0x2B};

}  // namespace

bool LookUpKey(const std::string& name, std::uint8_t& scanCode, std::uint8_t& character) {
    for (const NamedKey& key : NamedKeys) {
        if (name == key.name) {
            scanCode = key.scanCode;
            character = key.character;
            return true;
        }
    }
    if (name.size() != 1) return false;
    char wanted = name[0];
    if (wanted == ' ') {
        scanCode = 0x39;
        character = ' ';
        return true;
    }
    for (int row = 0; row < 4; ++row) {
        for (const char* rows : {UnshiftedRows[row], ShiftedRows[row]}) {
            for (int i = 0; rows[i] != '\0'; ++i) {
                if (rows[i] == wanted) {
                    scanCode = static_cast<std::uint8_t>(RowFirstScan[row] + i);
                    character = static_cast<std::uint8_t>(wanted);
                    return true;
                }
            }
        }
    }
    return false;
}

HeadlessHost::HeadlessHost() : machine_(new Machine) {}

HeadlessHost::~HeadlessHost() { delete machine_; }

void HeadlessHost::Schedule(HeadlessAction action) {
    auto at = std::upper_bound(actions_.begin(), actions_.end(), action.atNs,
                               [](std::uint64_t t, const HeadlessAction& a) { return t < a.atNs; });
    actions_.insert(at, std::move(action));
}

void HeadlessHost::KeyDownAt(double ms, std::uint8_t scanCode, std::uint8_t character) {
    HeadlessAction a;
    a.atNs = MsToNs(ms);
    a.kind = HeadlessAction::Kind::KeyDown;
    a.scanCode = scanCode;
    a.character = character;
    Schedule(std::move(a));
}

void HeadlessHost::KeyUpAt(double ms, std::uint8_t scanCode) {
    HeadlessAction a;
    a.atNs = MsToNs(ms);
    a.kind = HeadlessAction::Kind::KeyUp;
    a.scanCode = scanCode;
    Schedule(std::move(a));
}

void HeadlessHost::PressAt(double ms, std::uint8_t scanCode, std::uint8_t character) {
    KeyDownAt(ms, scanCode, character);
    KeyUpAt(ms + PressLengthMs, scanCode);
}

bool HeadlessHost::PressAt(double ms, const std::string& keyName) {
    std::uint8_t scan = 0;
    std::uint8_t character = 0;
    if (!LookUpKey(keyName, scan, character)) return false;
    PressAt(ms, scan, character);
    return true;
}

void HeadlessHost::CaptureAt(double ms, std::function<void(const Machine&)> capture) {
    HeadlessAction a;
    a.atNs = MsToNs(ms);
    a.kind = HeadlessAction::Kind::Capture;
    a.capture = std::move(capture);
    Schedule(std::move(a));
}

void HeadlessHost::CloseAt(double ms) {
    HeadlessAction a;
    a.atNs = MsToNs(ms);
    a.kind = HeadlessAction::Kind::Close;
    Schedule(std::move(a));
}

void HeadlessHost::WaitUntil(Machine& m, std::uint64_t deadlineNs, bool /*wakeOnInput*/) {
    while (nextAction_ < actions_.size() && actions_[nextAction_].atNs <= deadlineNs) {
        HeadlessAction& a = actions_[nextAction_++];
        if (a.atNs > m.clock.nowNs) m.clock.nowNs = a.atNs;
        switch (a.kind) {
            case HeadlessAction::Kind::KeyDown:
                KeyboardKeyDown(m, a.scanCode, a.character);
                break;
            case HeadlessAction::Kind::KeyUp:
                KeyboardKeyUp(m, a.scanCode);
                break;
            case HeadlessAction::Kind::Close:
                RequestDisplayClose(m);
                break;
            case HeadlessAction::Kind::Capture:
                if (a.capture) a.capture(m);
                continue;
        }
        // Input changes what the machine waits for (a held key repeats), so
        // control goes back after each one, whether or not the wait wakes on it.
        return;
    }
    if (m.clock.nowNs < deadlineNs) m.clock.nowNs = deadlineNs;
}

void HeadlessHost::Present(const Machine&) { ++presentedFrames; }

void HeadlessHost::VideoModeSet(Machine& m) { videoModes.push_back(m.vga.mode); }

std::uint16_t HeadlessHost::ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    console.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    if (echoConsole) return EchoTerminal(colorConsole).Write(bytes, count, attribute);
    return 0;
}

void HeadlessHost::EndProcess(const Machine& m, std::uint8_t exitCode) {
    exitCode_ = exitCode;
    if (m.console.textModeSetByProgram) exitScreen = TerminalConsole::TextScreenAsUtf8(m);
    if (echoConsole) {
        exitCode_ = EchoTerminal(colorConsole).Finish(m, exitCode);
        // The reset goes out only where there is room: a console that is
        // gone or full must not hold up the end.
        pollfd room{STDOUT_FILENO, POLLOUT, 0};
        if (colorConsole && poll(&room, 1, 0) > 0 && (room.revents & POLLOUT) != 0 &&
            write(STDOUT_FILENO, "\x1b[0m", 4) < 0) {
            // The reset cannot reach a console that is gone.
        }
    }
    std::longjmp(*static_cast<std::jmp_buf*>(jump_), 1);
}

void HeadlessHost::TimeLimitReached(const Machine& m) {
    std::fprintf(stderr, "tessarin-headless: virtual time limit of %llu ms passed\n",
                 static_cast<unsigned long long>(m.clock.limitNs / 1000000));
    exitCode_ = 124;
    std::longjmp(*static_cast<std::jmp_buf*>(jump_), 2);
}

int HeadlessHost::RunFunction(const std::function<void()>& body, const std::vector<std::string>& arguments,
                              double timeLimitMs) {
    std::vector<const char*> argv;
    argv.push_back("tessarin");
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PowerOn(*machine_, *this, static_cast<int>(argv.size() - 1), argv.data());
    machine_->clock.limitNs = MsToNs(timeLimitMs);
    if (freeParagraphsLimit != 0)
        machine_->dos.lastSegment = static_cast<std::uint16_t>(
            std::min<std::uint32_t>(0xA000, machine_->dos.firstFreeSegment + freeParagraphsLimit));
    nextAction_ = 0;
    console.clear();
    exitScreen.clear();
    videoModes.clear();
    presentedFrames = 0;
    struct JumpTarget {
        std::jmp_buf buffer;
    };
    auto jump = std::make_unique<JumpTarget>();
    jump_ = &jump->buffer;
    exitCode_ = 0;
    if (setjmp(jump->buffer) == 0) {
        body();
        exitCode_ = 0;
    }
    jump_ = nullptr;
    PowerOff(*machine_);
    return exitCode_;
}

int HeadlessHost::Run(void (*entry)(), const std::vector<std::string>& arguments, double timeLimitMs) {
    return RunFunction([entry] { entry(); }, arguments, timeLimitMs);
}

bool WriteScanOutPng(const Machine& machine, const std::string& path) {
    static std::uint8_t rgb[200][320][3];
    ScanOutRgb(machine, rgb);
    return WritePngRgb(path, 320, 200, &rgb[0][0][0]);
}
