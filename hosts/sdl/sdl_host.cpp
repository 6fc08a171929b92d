#include "hosts/sdl/sdl_host.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "hosts/sdl/display_probe.h"
#include "hosts/sdl/renderer_choice.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/window_manager.h"
#include "hosts/sdl/window_title.h"

namespace {

constexpr int InitialWidth = 960;
constexpr int InitialHeight = 720;

void SleepNs(std::uint64_t ns) {
    timespec t{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
    while (nanosleep(&t, &t) != 0) {
    }
}

}  // namespace

SdlHost::SdlHost()
    : start_(std::chrono::steady_clock::now()), terminal_(STDOUT_FILENO, TerminalWantsColor(STDOUT_FILENO)) {
    if (DisplayServerNamed() && SDL_Init(SDL_INIT_VIDEO) == 0) {
        videoReady_ = VisibleDisplayDriver() && SDL_GetNumVideoDisplays() > 0;
        if (!videoReady_) SDL_Quit();
    }
}

// The process ends through EndProcess; a destructor running during exit()
// must not call into SDL, whose X connection may already be in error.
SdlHost::~SdlHost() = default;

std::uint64_t SdlHost::Now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
            .count());
}

bool SdlHost::HandleEvent(const SDL_Event& event, InputQueue& input) {
    switch (event.type) {
        case SDL_QUIT:
            input.Push({InputEvent::Kind::Close, 0, 0});
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                input.Push({InputEvent::Kind::Close, 0, 0});
                return true;
            }
            redraw_ = true;
            return false;
        case SDL_KEYDOWN: {
            if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
                if (event.key.repeat == 0) ToggleFullScreen();
                return false;
            }
            if (event.key.repeat != 0) return false;  // the model's own typematic repeats
            const PcKey* key = FindKey(event.key.keysym.scancode);
            if (key == nullptr) return false;
            input.Push({InputEvent::Kind::KeyDown, key->scanCode, CharacterFor(*key, event.key.keysym.mod)});
            return true;
        }
        case SDL_KEYUP: {
            if (event.key.keysym.scancode == SDL_SCANCODE_F11) return false;
            const PcKey* key = FindKey(event.key.keysym.scancode);
            if (key == nullptr) return false;
            input.Push({InputEvent::Kind::KeyUp, key->scanCode, 0});
            return true;
        }
        default:
            return false;
    }
}

std::uint64_t SdlHost::WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool /*wakeOnInput*/,
                                 InputQueue& input) {
    for (;;) {
        std::uint64_t now = std::max(nowNs, Now());
        bool delivered = false;
        SDL_Event event;
        while (videoReady_ && SDL_PollEvent(&event)) delivered |= HandleEvent(event, input);
        // Every input goes back to the model at once: a key held down
        // changes what the model waits for.
        if (now >= deadlineNs || delivered) return std::max(now, Now());
        std::uint64_t remaining = deadlineNs - now;
        if (remaining > 2000000 && videoReady_) {
            // Sleep in the event queue, waking for input; the last stretch is
            // slept precisely.
            if (SDL_WaitEventTimeout(&event, static_cast<int>(remaining / 1000000) - 1) != 0 &&
                HandleEvent(event, input))
                return std::max(nowNs, Now());
            continue;
        }
        SleepNs(remaining);
        return deadlineNs;
    }
}

void SdlHost::OpenWindow() {
    if (window_ != nullptr || windowFailed_) return;
    window_ = SDL_CreateWindow("TESSARIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, InitialWidth,
                               InitialHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        std::fprintf(stderr, "tessarin: cannot open a window: %s\n", SDL_GetError());
        windowFailed_ = true;
        return;
    }
    renderer_ = CreateCheapestRenderer(window_);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "tessarin: cannot draw in the window: %s\n", SDL_GetError());
        return;
    }
    SDL_RendererInfo info;
    drawsIntoWindowSurface_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // VGA pixels are 1.2 times as tall as wide: 320 x 200 fills a 4:3 screen.
    SDL_RenderSetLogicalSize(renderer_, 320, 240);
    // A format without alpha: SDL gives an alpha texture the blend mode, and
    // the software renderer then blends every scaled pixel into the window;
    // XRGB is also the X11 window's own format, so the scaling copies.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    redraw_ = true;
    drawnChanges_ = ~0ull;
}

// Full screen is the window manager's to give. Without one (an X server on
// its own) SDL's request goes unanswered and SDL would draw for a screen-sized
// window that stays as it was; the window is then moved over the whole
// display and later put back by hand.
void SdlHost::ToggleFullScreen() {
    if (window_ == nullptr) return;
    redraw_ = true;
    if (coveringDisplay_) {
        SDL_SetWindowSize(window_, windowedPlace_.w, windowedPlace_.h);
        SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
        coveringDisplay_ = false;
        return;
    }
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full || WindowManagerRuns(window_)) {
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect display;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) != 0) return;
    SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
    SDL_GetWindowSize(window_, &windowedPlace_.w, &windowedPlace_.h);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    coveringDisplay_ = true;
}

// The title names the view while it is on the display.
void SdlHost::UpdateTitle(const Machine& m) {
    if (window_ == nullptr) return;
    bool viewing = ViewOnDisplay(m);
    std::uint64_t shown = viewing ? m.view.shownNs : 0;
    if (shown == titledViewNs_) return;
    titledViewNs_ = shown;
    std::string title = viewing ? WindowTitle(&m.view, SauceOfView(m)) : WindowTitle(nullptr, SauceRecord{});
    SDL_SetWindowTitle(window_, title.c_str());
    SetX11Title(window_, title);
}

void SdlHost::CloseWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    coveringDisplay_ = false;
    titledViewNs_ = 0;  // a new window starts as "TESSARIN"
}

void SdlHost::Draw(const Machine& m) {
    static std::uint8_t indices[200][320];
    ScanOut(m, indices);
    Uint32 colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = 0xFF000000u | static_cast<Uint32>(DacTo8Bit(m.vga.dac[i][0])) << 16 |
                    static_cast<Uint32>(DacTo8Bit(m.vga.dac[i][1])) << 8 | DacTo8Bit(m.vga.dac[i][2]);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < 200; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < 320; ++x) row[x] = colors[indices[y][x]];
    }
    SDL_UnlockTexture(texture_);
}

void SdlHost::PresentFrame(const Machine& m) {
    if (!videoReady_) return;
    // The window is open while the display is in the graphics mode.
    if (m.vga.mode != 0x13) {
        CloseWindow();
        return;
    }
    OpenWindow();
    UpdateTitle(m);
    if (renderer_ == nullptr || texture_ == nullptr) return;
    bool changed = m.vga.displayChanges != drawnChanges_;
    if (!changed && !redraw_) return;
    if (changed) Draw(m);
    drawnChanges_ = m.vga.displayChanges;
    // The software renderer draws into the window's own surface, which keeps
    // the letterbox from the frame before; it needs clearing only when the
    // window changed. Other renderers start each frame undefined.
    if (redraw_ || !drawsIntoWindowSurface_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    redraw_ = false;
    SDL_Rect target{0, 0, 320, 240};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

std::uint16_t SdlHost::ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    return terminal_.Write(bytes, count, attribute);
}

std::uint8_t SdlHost::Finish(const Machine& m, std::uint8_t exitCode) {
    CloseWindow();
    std::uint8_t code = terminal_.Finish(m, exitCode);
    if (!videoReady_) ReportNoDisplay();  // after the program's own line
    return code;
}
