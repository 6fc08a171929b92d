// What the window needs of the X11 window manager: whether one runs (full
// screen is its to give) and the title in its UTF-8 properties.
#pragma once

#include <SDL.h>

#include <string>

// Whether a window manager looks after the window. On X11 one announces
// itself with _NET_SUPPORTING_WM_CHECK on the root window; other systems
// always have one (the compositor).
bool WindowManagerRuns(SDL_Window* window);
// SDL sets an X11 title only when the C library's character set (the "C"
// locale here) can hold it, so a title beyond ASCII would not show; the
// window manager's UTF-8 properties are set here as well.
void SetX11Title(SDL_Window* window, const std::string& title);
