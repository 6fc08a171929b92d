#include "hosts/sdl/sdl_host.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "hosts/sdl/window_title.h"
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

// Whether a renderer draws on the CPU anyway: SDL's software renderer, or
// OpenGL on a software rasteriser (a machine without a GPU), which costs
// several times the CPU and memory of SDL's own software path for the same
// picture.
bool DrawsInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;  // opengl, opengles2
    // The renderer's context is current: its GL_RENDERER names the rasteriser.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int GlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const char* name = reinterpret_cast<const char*>(getString(GlRenderer));
    if (name == nullptr) return false;
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (SDL_strstr(name, rasteriser) != nullptr) return true;
    return false;
}

// Whether SDL's accelerated renderer draws on a GPU, tried on a hidden
// window of its own so that the real window never becomes an OpenGL one.
bool AcceleratedRendererUsesGpu() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return false;
    SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED);
    bool gpu = renderer != nullptr && !DrawsInSoftware(renderer);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(probe);
    return gpu;
}

// Whether the machine has a GPU device at all (a DRM node, or the other
// vendor driver's): without one every OpenGL is a software rasteriser, and
// loading one just to ask costs tens of megabytes that stay.
bool GpuDevicePresent() {
    if (access("/dev/nvidia0", F_OK) == 0) return true;
    DIR* dri = opendir("/dev/dri");
    if (dri == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dri)) {
        if (SDL_strncmp(entry->d_name, "renderD", 7) == 0 || SDL_strncmp(entry->d_name, "card", 4) == 0) {
            found = true;
            break;
        }
    }
    closedir(dri);
    return found;
}

// The cheapest renderer for the window: the accelerated one on a GPU, else
// SDL's software renderer drawing straight into the window (without the
// texture framebuffer that SDL would otherwise put on OpenGL). A renderer the
// user names in SDL_RENDER_DRIVER is used as it is.
SDL_Renderer* CreateCheapestRenderer(SDL_Window* window) {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr ||
        (GpuDevicePresent() && AcceleratedRendererUsesGpu()))
        return SDL_CreateRenderer(window, -1, 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a value in the environment stays
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// Whether a window manager looks after the window. On X11 one announces
// itself with _NET_SUPPORTING_WM_CHECK on the root window; other systems
// always have one (the compositor).
bool WindowManagerRuns(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &after, &data);
    bool announced = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return announced;
}

// SDL sets an X11 title only when the C library's character set (the "C"
// locale here) can hold it, so a title beyond ASCII would not show; the
// window manager's UTF-8 properties are set here as well.
void SetX11Title(SDL_Window* window, const std::string& title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    int length = static_cast<int>(title.size());
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"})
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, property, False), utf8, 8,
                        PropModeReplace, bytes, length);
    XFlush(display);
}

// What the search for a display looked at, for the user who has none.
void ReportNoDisplay() {
    std::string looked;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        if (!looked.empty()) looked += ", ";
        looked += variable;
        if (Named(variable)) {
            looked += '=';
            looked += std::getenv(variable);
        } else {
            looked += " unset";
        }
    }
    std::fprintf(stderr, "tessarin: no display found (looked at %s)\n", looked.c_str());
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

// The view stays on until the display mode is set again: every view sets the
// mode before its fade-in, and the selector sets it again for each visit.
void SdlHost::UpdateTitle(const Machine& m) {
    if (window_ == nullptr) return;
    bool viewing = m.view.shown && m.view.shownNs > m.vga.lastModeSetNs;
    std::uint64_t shown = viewing ? m.view.shownNs : 0;
    if (shown == titledViewNs_) return;
    titledViewNs_ = shown;
    std::string title = WindowTitle(viewing ? &m.view : nullptr);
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
