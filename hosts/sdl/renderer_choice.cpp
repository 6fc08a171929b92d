#include "hosts/sdl/renderer_choice.h"

#include <dirent.h>
#include <unistd.h>

#include <initializer_list>

namespace {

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

}  // namespace

SDL_Renderer* CreateCheapestRenderer(SDL_Window* window) {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr ||
        (GpuDevicePresent() && AcceleratedRendererUsesGpu()))
        return SDL_CreateRenderer(window, -1, 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a value in the environment stays
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}
