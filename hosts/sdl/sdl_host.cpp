#include "hosts/sdl/sdl_host.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int InitialWidth = 960;
constexpr int InitialHeight = 720;

struct KeyMapping {
    SDL_Scancode sdl;
    std::uint8_t scanCode;
    char plain;
    char shifted;
};

// Set 1 make codes and the characters the BIOS gives them (US layout).
constexpr KeyMapping KeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 27, 27},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 8, 8},
    {SDL_SCANCODE_TAB, 0x0F, 9, 0},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 13, 13},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 13, 13},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    {SDL_SCANCODE_F1, 0x3B, 0, 0},
    {SDL_SCANCODE_F2, 0x3C, 0, 0},
    {SDL_SCANCODE_F3, 0x3D, 0, 0},
    {SDL_SCANCODE_F4, 0x3E, 0, 0},
    {SDL_SCANCODE_F5, 0x3F, 0, 0},
    {SDL_SCANCODE_F6, 0x40, 0, 0},
    {SDL_SCANCODE_F7, 0x41, 0, 0},
    {SDL_SCANCODE_F8, 0x42, 0, 0},
    {SDL_SCANCODE_F9, 0x43, 0, 0},
    {SDL_SCANCODE_F10, 0x44, 0, 0},
    {SDL_SCANCODE_HOME, 0x47, 0, 0},
    {SDL_SCANCODE_UP, 0x48, 0, 0},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0},
    {SDL_SCANCODE_END, 0x4F, 0, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0},
    {SDL_SCANCODE_DELETE, 0x53, 0, 0},
};

const KeyMapping* FindKey(SDL_Scancode code) {
    for (const KeyMapping& k : KeyMap)
        if (k.sdl == code) return &k;
    return nullptr;
}

std::uint8_t CharacterFor(const KeyMapping& key, Uint16 modifiers) {
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool letter = key.plain >= 'a' && key.plain <= 'z';
    if (letter && (modifiers & KMOD_CAPS) != 0) shift = !shift;
    if ((modifiers & KMOD_CTRL) != 0 && letter) return static_cast<std::uint8_t>(key.plain - 'a' + 1);
    return static_cast<std::uint8_t>(shift ? key.shifted : key.plain);
}

void SleepNs(std::uint64_t ns) {
    timespec t{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
    while (nanosleep(&t, &t) != 0) {
    }
}

}  // namespace

namespace {

// A display the user can see: SDL falls back to drivers that draw nowhere
// when no display server is reachable, and those count as none.
bool VisibleDisplayDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    return SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Looks for a display server the way the user's session names one; without
// a Wayland socket only X11 is tried, so no other driver complains.
bool DisplayServerNamed() {
    if (Named("SDL_VIDEODRIVER") || Named("WAYLAND_DISPLAY")) return true;
    if (!Named("DISPLAY")) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
}

}  // namespace

SdlHost::SdlHost()
    : start_(std::chrono::steady_clock::now()), terminal_(STDOUT_FILENO, isatty(STDOUT_FILENO) != 0) {
    if (DisplayServerNamed() && SDL_Init(SDL_INIT_VIDEO) == 0) {
        videoReady_ = VisibleDisplayDriver() && SDL_GetNumVideoDisplays() > 0;
        if (!videoReady_) SDL_Quit();
    }
}

// The process ends through EndProcess; a destructor running during exit()
// must not call into SDL, whose X connection may already be in error.
SdlHost::~SdlHost() = default;

std::uint64_t SdlHost::WallNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
            .count());
}

bool SdlHost::HandleEvent(Machine& m, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            RequestDisplayClose(m);
            return true;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                RequestDisplayClose(m);
                return true;
            }
            redraw_ = true;
            return false;
        case SDL_KEYDOWN: {
            if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
                if (event.key.repeat == 0 && window_ != nullptr) {
                    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    redraw_ = true;
                }
                return false;
            }
            if (event.key.repeat != 0) return false;  // the model's own typematic repeats
            const KeyMapping* key = FindKey(event.key.keysym.scancode);
            if (key == nullptr) return false;
            KeyboardKeyDown(m, key->scanCode, CharacterFor(*key, event.key.keysym.mod));
            return true;
        }
        case SDL_KEYUP: {
            if (event.key.keysym.scancode == SDL_SCANCODE_F11) return false;
            const KeyMapping* key = FindKey(event.key.keysym.scancode);
            if (key == nullptr) return false;
            KeyboardKeyUp(m, key->scanCode);
            return true;
        }
        default:
            return false;
    }
}

void SdlHost::WaitUntil(Machine& m, std::uint64_t deadlineNs, bool wakeOnInput) {
    for (;;) {
        std::uint64_t wall = WallNs();
        if (m.clock.nowNs < wall) m.clock.nowNs = wall;
        bool delivered = false;
        SDL_Event event;
        while (videoReady_ && SDL_PollEvent(&event)) delivered |= HandleEvent(m, event);
        if (m.clock.nowNs >= deadlineNs || (wakeOnInput && delivered)) return;
        if (delivered && m.closeRequested) return;
        std::uint64_t wallNow = WallNs();
        if (wallNow >= deadlineNs) continue;
        std::uint64_t remaining = deadlineNs - wallNow;
        if (remaining > 2000000 && videoReady_) {
            // Sleep in the event queue, waking for input; the last stretch is
            // slept precisely.
            if (SDL_WaitEventTimeout(&event, static_cast<int>(remaining / 1000000) - 1) != 0) {
                if (m.clock.nowNs < WallNs()) m.clock.nowNs = WallNs();
                delivered = HandleEvent(m, event);
                if ((wakeOnInput && delivered) || m.closeRequested) return;
            }
            continue;
        }
        SleepNs(remaining);
        if (m.clock.nowNs < deadlineNs) m.clock.nowNs = deadlineNs;
        return;
    }
}

void SdlHost::OpenWindow() {
    if (window_ != nullptr) return;
    window_ = SDL_CreateWindow("TESSARIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, InitialWidth,
                               InitialHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        std::fprintf(stderr, "tessarin: cannot open a window: %s\n", SDL_GetError());
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "tessarin: cannot draw in the window: %s\n", SDL_GetError());
        return;
    }
    // VGA pixels are 1.2 times as tall as wide: 320 x 200 fills a 4:3 screen.
    SDL_RenderSetLogicalSize(renderer_, 320, 240);
    // A format without alpha: SDL gives an alpha texture the blend mode, and
    // the software renderer then blends every scaled pixel into the window;
    // XRGB is also the X11 window's own format, so the scaling copies.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    redraw_ = true;
    drawnChanges_ = ~0ull;
}

void SdlHost::CloseWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void SdlHost::VideoModeSet(Machine& m) {
    if (!videoReady_) return;
    if (m.vga.mode == 0x13) {
        OpenWindow();
    } else {
        CloseWindow();
    }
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

void SdlHost::Present(const Machine& m) {
    if (renderer_ == nullptr || texture_ == nullptr) return;
    bool changed = m.vga.displayChanges != drawnChanges_;
    if (!changed && !redraw_) return;
    if (changed) Draw(m);
    drawnChanges_ = m.vga.displayChanges;
    redraw_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect target{0, 0, 320, 240};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

std::uint16_t SdlHost::ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) {
    return terminal_.Write(bytes, count, attribute);
}

void SdlHost::EndProcess(const Machine& m, std::uint8_t exitCode) {
    CloseWindow();
    std::uint8_t code = terminal_.Finish(m, exitCode);
    // No SDL_Quit here: on X11 it closes SDL's second display connection,
    // whose final sync can bring back an error for a wake-up message that
    // SDL sent to the window just destroyed; Xlib's default handler then
    // calls exit(1) from inside SDL_Quit and the destructors crash. The
    // process ends at once and the server frees the window and connections.
    std::_Exit(code);
}

void SdlHost::TimeLimitReached(const Machine& m) { SdlHost::EndProcess(m, 124); }
