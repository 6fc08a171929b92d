#include "hosts/web/web_host.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "hosts/sdl/window_title.h"
#include "platform/key_layout.h"

// The page's side, in web_library.js.
extern "C" {
double web_now_ms();
double web_time_of_day_ms();
// Where the page keeps the number of input events waiting, so that a wait
// looks at memory instead of calling out.
void web_bind_input_count(std::int32_t* count);
// Sleeps for up to ms, waking at once when input arrives.
void web_wait(double ms);
// Moves up to capacity input events into events, four bytes each: kind
// (0 key down, 1 key up, 2 close, 3 scroll), then for a key its set 1 scan
// code and modifiers (1 Shift, 2 Caps Lock, 4 Ctrl), for a scroll its lines
// as a signed 16-bit number, low byte first (positive toward the picture's
// end; 0 stops the scroll), then 0. Returns how many.
int web_take_input(std::uint8_t* events, int capacity);
void web_show_graphics(int graphics);
// A view's scroll loop runs, showing the piece of this name (UTF-8), or it
// has ended.
void web_show_view(int shown, const char* name, int length);
// Puts 320 x 200 RGBA pixels on the canvas.
void web_present(const std::uint8_t* rgba);
void web_set_console(const char* html, int length);
}

namespace {

// A timer wakes within a millisecond of its time; waking that close to the
// deadline counts as having reached it.
constexpr std::uint64_t WakeSlackNs = 1000000;

// Frames in a row without a change on the display (and without a key held)
// after which the display counts as at rest.
constexpr int RestFrames = 35;

constexpr std::uint8_t ScrollKind = 3;
// The most lines a hold moves: the view's whole range, the 800 lines of
// the planar screen less the 200 shown.
constexpr int LongestHold = 600;

InputEvent ToInputEvent(const std::uint8_t* raw) {
    switch (raw[0]) {
        case 0: {
            const PcKey* key = FindPcKeyByScanCode(raw[1]);
            std::uint8_t character =
                key == nullptr ? 0
                               : BiosCharacter(*key, (raw[2] & 1) != 0, (raw[2] & 2) != 0, (raw[2] & 4) != 0);
            return {InputEvent::Kind::KeyDown, raw[1], character};
        }
        case 1:
            return {InputEvent::Kind::KeyUp, raw[1], 0};
        default:
            return {InputEvent::Kind::Close, 0, 0};
    }
}

}  // namespace

std::uint64_t WebTimeOfDayNs() { return static_cast<std::uint64_t>(web_time_of_day_ms() * 1e6); }

void WebHost::Start() {
    web_bind_input_count(&inputWaiting_);
    scrollingViewNs_ = 0;
    hold_ = {};
    unreadCodes_ = 0;
    startMs_ = web_now_ms();
    lagNs_ = 0;
    quietFrames_ = 0;
    console_.Clear();
    showingGraphics_ = false;
    web_show_graphics(0);
    drawnChanges_ = ~0ull;
    ShowConsole();
}

void WebHost::Finish(const Machine& machine) {
    if (machine.console.textModeSetByProgram) console_.AppendTextScreen(machine);
    hold_ = {};
    if (scrollingViewNs_ != 0) web_show_view(0, "", 0);
    scrollingViewNs_ = 0;
    ShowGraphics(false);
    ShowConsole();
}

std::uint64_t WebHost::WallNs() {
    double elapsedMs = web_now_ms() - startMs_;
    return elapsedMs <= 0 ? 0 : static_cast<std::uint64_t>(elapsedMs * 1e6);
}

std::uint64_t WebHost::Now() {
    std::uint64_t wall = WallNs();
    return wall > lagNs_ ? wall - lagNs_ : 0;
}

void WebHost::TakeInput(InputQueue& input) {
    if (inputWaiting_ == 0) return;
    std::uint8_t raw[InputQueueSize * 4];
    // Each event may bring a hold's key up first.
    int taken = web_take_input(raw, (InputQueueSize - input.count) / 2);
    for (int i = 0; i < taken; ++i) {
        const std::uint8_t* event = raw + 4 * i;
        if (event[0] == ScrollKind) {
            Scroll(static_cast<std::int16_t>(event[1] | event[2] << 8), input);
            continue;
        }
        // A key from the keyboard ends the hold: the held key itself takes
        // it over, any other comes after the held key has come up.
        InputEvent key = ToInputEvent(event);
        if (key.kind == InputEvent::Kind::Close || key.scanCode != hold_.scanCode) EndHold(input);
        hold_ = {};
        PushInput(key, input);
    }
}

// The view moves a line at each read of the port that finds Up or Down
// held: a scroll of n lines holds the key for n reads, after the reads of
// the codes still waiting in front of its make code (the break code of the
// hold before, say). More lines the same way make the hold longer; the
// other way drops what was left and turns back at once.
void WebHost::Scroll(int lines, InputQueue& input) {
    if (scrollingViewNs_ == 0) return;
    if (lines == 0) {
        EndHold(input);
        return;
    }
    const PcKey* key = FindPcKeyByName(lines > 0 ? "Down" : "Up");
    if (hold_.scanCode != key->scanCode) {
        EndHold(input);
        hold_ = {key->scanCode, unreadCodes_};
        PushInput({InputEvent::Kind::KeyDown, key->scanCode, 0}, input);
    }
    hold_.lines = std::min(hold_.lines + std::abs(lines), LongestHold);
}

// A wait that takes the model into a new frame ends the scroll loop's wait
// for the retrace, after which the loop reads the port once: one code less
// waits, one line less is left. Counting the reads rather than time keeps
// the lines exact when the page falls behind and the model skips frames.
// Returns reachedNs.
std::uint64_t WebHost::PassRetrace(std::uint64_t nowNs, std::uint64_t reachedNs) {
    if (FrameAt(reachedNs) == FrameAt(nowNs)) return reachedNs;
    if (hold_.lines > 0) --hold_.lines;
    if (unreadCodes_ > 0) --unreadCodes_;
    return reachedNs;
}

void WebHost::EndHold(InputQueue& input) {
    if (hold_.scanCode != 0) PushInput({InputEvent::Kind::KeyUp, hold_.scanCode, 0}, input);
    hold_ = {};
}

void WebHost::PushInput(const InputEvent& event, InputQueue& input) {
    input.Push(event);
    if (event.kind != InputEvent::Kind::Close) ++unreadCodes_;
}

// Each wake costs the page far more than the model's work in a frame at
// rest, so while the display rests one wake covers two frames: the sleep
// runs a frame past the deadline and the host's clock stays behind the wall
// clock until the next wait, which then returns at once. The program still
// sees every retrace and every key at once; a frame that ends a rest may be
// computed one frame late.
std::uint64_t WebHost::WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool /*wakeOnInput*/,
                                 InputQueue& input) {
    ShowConsole();
    for (;;) {
        TakeInput(input);
        // A hold that no scroll made longer comes up in the first wait after
        // its last read, before the next retrace (and before the key's next
        // typematic repeat, behind which its break code would wait for a
        // read), or at once when its view has ended.
        if (hold_.scanCode != 0 && (hold_.lines == 0 || scrollingViewNs_ == 0)) EndHold(input);
        // Every input goes back to the model at once: a key held down
        // changes what the model waits for.
        if (input.count > 0) {
            lagNs_ = 0;
            quietFrames_ = 0;
            return PassRetrace(nowNs, std::max(nowNs, Now()));
        }
        std::uint64_t now = Now();
        if (now + WakeSlackNs >= deadlineNs) return PassRetrace(nowNs, deadlineNs);
        if (lagNs_ > 0) {
            lagNs_ = 0;  // the second frame of the wake
            continue;
        }
        bool twoFrames =
            quietFrames_ >= RestFrames && hold_.scanCode == 0 && deadlineNs - now <= FrameStartNs(1);
        std::uint64_t wakeNs = twoFrames ? deadlineNs + FrameStartNs(1) : deadlineNs;
        web_wait(static_cast<double>(wakeNs - now) / 1e6);
        if (twoFrames && inputWaiting_ == 0) {
            std::uint64_t wall = WallNs();
            if (wall > deadlineNs) lagNs_ = std::min(wall - deadlineNs, FrameStartNs(1));
            return deadlineNs;
        }
    }
}

void WebHost::ShowGraphics(bool graphics) {
    if (graphics == showingGraphics_) return;
    showingGraphics_ = graphics;
    web_show_graphics(graphics ? 1 : 0);
    // The canvas still holds the picture of the last graphics mode.
    drawnChanges_ = ~0ull;
}

void WebHost::ShowView(const Machine& m) {
    std::uint64_t scrolling = ViewOnDisplay(m) && KeyboardInterruptMasked(m) ? m.view.shownNs : 0;
    if (scrolling == scrollingViewNs_) return;
    scrollingViewNs_ = scrolling;
    std::string name = scrolling == 0 ? std::string() : PieceName(m.view, SauceOfView(m));
    web_show_view(scrolling != 0 ? 1 : 0, name.data(), static_cast<int>(name.size()));
}

void WebHost::ShowConsole() {
    if (!console_.changed) return;
    console_.changed = false;
    std::string html = console_.Html();
    web_set_console(html.data(), static_cast<int>(html.size()));
}

void WebHost::Draw(const Machine& m) {
    static std::uint8_t indices[200][320];
    static std::uint32_t rgba[200][320];
    ScanOut(m, indices);
    // ImageData's byte order: red, green, blue, alpha.
    std::uint32_t colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = 0xFF000000u | static_cast<std::uint32_t>(DacTo8Bit(m.vga.dac[i][2])) << 16 |
                    static_cast<std::uint32_t>(DacTo8Bit(m.vga.dac[i][1])) << 8 | DacTo8Bit(m.vga.dac[i][0]);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) rgba[y][x] = colors[indices[y][x]];
    web_present(reinterpret_cast<const std::uint8_t*>(rgba));
}

void WebHost::PresentFrame(const Machine& m) {
    if (m.vga.displayChanges != restingChanges_ || m.keyboard.heldScan != 0) {
        restingChanges_ = m.vga.displayChanges;
        quietFrames_ = 0;
    } else if (quietFrames_ < RestFrames) {
        ++quietFrames_;
    }
    bool graphics = m.vga.mode == 0x13;
    ShowGraphics(graphics);
    ShowView(m);
    if (!graphics || m.vga.displayChanges == drawnChanges_) return;
    Draw(m);
    drawnChanges_ = m.vga.displayChanges;
}

std::uint16_t WebHost::ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    console_.Write(bytes, count, attribute);
    return 0;
}
