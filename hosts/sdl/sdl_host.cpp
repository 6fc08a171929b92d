#include "hosts/sdl/sdl_host.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/key_layout.h"

namespace {

constexpr int InitialWidth = 960;
constexpr int InitialHeight = 720;

// SDL's keys and the PC keys they stand for (set 1 make codes).
struct KeyMapping {
    SDL_Scancode sdl;
    std::uint8_t scanCode;
};

constexpr KeyMapping KeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},          {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},          {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},          {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},     {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},          {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},          {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},          {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},          {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},     {SDL_SCANCODE_KP_ENTER, 0x1C},    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},          {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},          {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},          {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},          {SDL_SCANCODE_X, 0x2D},           {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},          {SDL_SCANCODE_B, 0x30},           {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},          {SDL_SCANCODE_COMMA, 0x33},       {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},      {SDL_SCANCODE_SPACE, 0x39},       {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},         {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},         {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},         {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_HOME, 0x47},       {SDL_SCANCODE_UP, 0x48},          {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B},       {SDL_SCANCODE_RIGHT, 0x4D},       {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50},       {SDL_SCANCODE_PAGEDOWN, 0x51},    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
};

const PcKey* FindKey(SDL_Scancode code) {
    for (const KeyMapping& k : KeyMap)
        if (k.sdl == code) return FindPcKeyByScanCode(k.scanCode);
    return nullptr;
}

std::uint8_t CharacterFor(const PcKey& key, Uint16 modifiers) {
    return BiosCharacter(key, (modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CAPS) != 0,
                         (modifiers & KMOD_CTRL) != 0);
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
                if (event.key.repeat == 0 && window_ != nullptr) {
                    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    redraw_ = true;
                }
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

std::uint8_t SdlHost::Finish(const Machine& m, std::uint8_t exitCode) {
    CloseWindow();
    return terminal_.Finish(m, exitCode);
}
