/*
 * Gets the window's X11 handles from SDL and talks to the X server directly, once to read a
 * property of the root window and once to write the title; on other video systems neither function
 * touches X.
 */
#include "hosts/sdl/window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

bool WindowManagerRuns(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // True means the atom is looked up but not made: None says nobody has ever named it on this
    // server, so no manager can have announced itself.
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
    // Xlib only queues the changes; the flush sends them now and not with some later request.
    XFlush(display);
}
