/*
 * Plays a script of timed key, close and capture actions into the machine on its virtual clock and
 * collects what the program writes to the console. Scheduling calls fill a list sorted by time,
 * and WaitUntil hands its entries over as the machine's waits reach them. Run passes Start to the
 * shared runner as its prepare step and gives the outcome to Finish. The script outlives a run:
 * Start only rewinds it, so a second run plays the same actions unless ClearScript is called.
 */
#include "hosts/headless/headless_host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hosts/png/png_file.h"
#include "hosts/terminal/terminal.h"
#include "platform/key_layout.h"

namespace {

// A press at 100 ms is thus a key down at 100,000,000 ns and a key up at 130,000,000 ns.
constexpr double PressLengthMs = 30;

// The echo of the console on standard output. The exit screen goes through
// the same one as the stream before it, so that it starts on a line of its
// own after a line the stream left unfinished, as in the window's program.
TerminalConsole& EchoTerminal(bool color) {
    // Both terminals are built at the first call and last as long as the process, so every host
    // and every run in it shares them.
    static TerminalConsole terminal(STDOUT_FILENO, false);
    static TerminalConsole colorTerminal(STDOUT_FILENO, true);
    return color ? colorTerminal : terminal;
}

// Rounds to the nearest nanosecond, so 1.5 ms gives 1,500,000. Zero and negative times give 0,
// which as a time limit means none.
std::uint64_t MsToNs(double ms) { return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms * 1e6 + 0.5); }

}  // namespace

bool LookUpKey(const std::string& name, std::uint8_t& scanCode, std::uint8_t& character) {
    const PcKey* key = FindPcKeyByName(name.c_str());
    bool shifted = false;
    // Only a name of one character gets this second try, which also finds out whether Shift is
    // needed. On failure the caller's two outputs stay untouched.
    if (key == nullptr && name.size() == 1) key = FindPcKeyByCharacter(name[0], shifted);
    if (key == nullptr) return false;
    scanCode = key->scanCode;
    character = BiosCharacter(*key, shifted, false, false);
    return true;
}

HeadlessHost::HeadlessHost() : machine_(NewMachine()) {
    // Past this check machine_ is never null, and the other methods rely on that.
    if (machine_ == nullptr) std::abort();
}

HeadlessHost::~HeadlessHost() { DeleteMachine(machine_); }

void HeadlessHost::Schedule(HeadlessAction action) {
    // The search finds the place after all entries of the same time, so actions set for one moment
    // play in the order they were scheduled.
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

void HeadlessHost::ClearScript() {
    actions_.clear();
    // The index must go back with the list, or the first actions of a new script would be passed
    // over.
    nextAction_ = 0;
}

std::uint64_t HeadlessHost::WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool /*wakeOnInput*/,
                                      InputQueue& input) {
    // An action exactly at the deadline still belongs to this wait. Each one is counted as played
    // before it acts, so the next call goes on with the one after it.
    while (nextAction_ < actions_.size() && actions_[nextAction_].atNs <= deadlineNs) {
        HeadlessAction& a = actions_[nextAction_++];
        // An action whose time has already passed happens now: one set for 100 with the clock at
        // 120 returns 120, and time never runs backwards.
        std::uint64_t at = a.atNs > nowNs ? a.atNs : nowNs;
        switch (a.kind) {
            case HeadlessAction::Kind::KeyDown:
                input.Push({InputEvent::Kind::KeyDown, a.scanCode, a.character});
                break;
            case HeadlessAction::Kind::KeyUp:
                input.Push({InputEvent::Kind::KeyUp, a.scanCode, 0});
                break;
            case HeadlessAction::Kind::Close:
                input.Push({InputEvent::Kind::Close, 0, 0});
                break;
            case HeadlessAction::Kind::Capture:
                // The capture sees the machine as it stands in this wait and cannot change it, so
                // the loop goes straight on to the next due action. It must leave the script
                // alone, since a refers into actions_.
                if (a.capture) a.capture(*machine_);
                continue;
        }
        // Input changes what the machine waits for (a held key repeats), so
        // control goes back after each one, whether or not the wait wakes on it.
        return at;
    }
    // No input is due, so the wait ends at its deadline at once, without real time passing.
    return deadlineNs;
}

void HeadlessHost::PresentFrame(const Machine& m) {
    if (m.vga.mode == 0x13) ++presentedFrames_;
}

std::uint16_t HeadlessHost::ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    // The bytes are kept whether or not they are echoed; the attribute is not.
    console_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    if (options_.echoConsole) return EchoTerminal(options_.colorConsole).Write(bytes, count, attribute);
    return 0;
}

void HeadlessHost::Start(const HeadlessOptions& options) {
    options_ = options;
    machineZeroed_ = false;
    nextAction_ = 0;
    outcome_ = RunOutcome{};
    console_.clear();
    exitScreen_.clear();
    presentedFrames_ = 0;
    Machine& m = *machine_;
    m.vga.displayAttached = options.displayPresent;
    m.clock.limitNs = MsToNs(options.timeLimitMs);
    // A time past midnight wraps: 25 hours becomes 1 hour.
    m.clock.timeOfDayAtPowerOnNs = options.timeOfDayAtPowerOnNs % NsPerDay;
    m.run.endAtView = options.endAtView;
    m.drawRecord = options.drawRecord;
    // With the first free segment at 1000h, a limit of 2000h paragraphs ends memory at 3000h; a
    // limit of 9800h would reach A800h and is cut to A000h, where video memory begins.
    if (options.freeParagraphsLimit != 0)
        m.dos.lastSegment = static_cast<std::uint16_t>(
            std::min<std::uint32_t>(0xA000, m.dos.firstFreeSegment + options.freeParagraphsLimit));
}

int HeadlessHost::Finish(const RunOutcome& outcome) {
    outcome_ = outcome;
    const RunResult& result = outcome.result;
    // This return comes before the exit screen and the echo's end, so after a timeout exitScreen_
    // stays empty as Start left it.
    if (result.timeLimitReached) {
        std::fprintf(stderr, "tessarin-headless: virtual time limit of %llu ms passed\n",
                     static_cast<unsigned long long>(machine_->clock.limitNs / 1000000));
        return 124;
    }
    int exitCode = result.exitCode;
    const Machine& m = *machine_;
    if (m.console.textModeSetByProgram) exitScreen_ = TerminalConsole::TextScreenAsUtf8(m);
    // A run that ended at the view leaves the console as it was then.
    if (options_.echoConsole && !result.endedAtView) {
        exitCode = EchoTerminal(options_.colorConsole).Finish(m, result.exitCode);
        // The reset goes out only where there is room: a console that is
        // gone or full must not hold up the end.
        pollfd room{STDOUT_FILENO, POLLOUT, 0};
        // A zero timeout makes poll answer at once. It can also report only an error or a hang-up,
        // hence the separate test for POLLOUT.
        if (options_.colorConsole && poll(&room, 1, 0) > 0 && (room.revents & POLLOUT) != 0 &&
            write(STDOUT_FILENO, "\x1b[0m", 4) < 0) {
            // The reset cannot reach a console that is gone.
        }
    }
    return exitCode;
}

int HeadlessHost::Run(const std::vector<std::string>& arguments, const HeadlessOptions& options,
                      std::unique_ptr<Drive> drive) {
    RunRequest request;
    request.arguments = arguments;
    request.firstArgumentNamesAFile = options.firstArgumentNamesAFile;
    request.reporter = options.reporter;
    request.drive = std::move(drive);
    // Read before the runner calls Start, which clears the flag: only a host's first run reports
    // the machine as zeroed.
    request.machineZeroed = machineZeroed_;
    request.prepare = [this, &options](Machine&) { Start(options); };
    return Finish(::RunTessarin(*machine_, *this, std::move(request)));
}

bool WriteScanOutPng(const Machine& machine, const std::string& path) {
    // The 192,000 bytes stay off the stack, but all calls share them, so two calls must not
    // overlap.
    static std::uint8_t rgb[200][320][3];
    ScanOutRgb(machine, rgb);
    return WritePngRgb(path, 320, 200, &rgb[0][0][0]);
}
