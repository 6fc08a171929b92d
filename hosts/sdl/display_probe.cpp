#include "hosts/sdl/display_probe.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

// A display the user can see: SDL falls back to drivers that draw nowhere
// when no display server is reachable, and those count as none.
bool VisibleDisplayDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    return SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

// Looks for a display server the way the user's session names one; without
// a Wayland socket only X11 is tried, so no other driver complains.
bool DisplayServerNamed() {
    if (Named("SDL_VIDEODRIVER") || Named("WAYLAND_DISPLAY")) return true;
    if (!Named("DISPLAY")) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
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
