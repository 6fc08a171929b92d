// The renderer the window draws with.
#pragma once

#include <SDL.h>

// The cheapest renderer for the window: the accelerated one on a GPU, else
// SDL's software renderer drawing straight into the window (without the
// texture framebuffer that SDL would otherwise put on OpenGL). A renderer the
// user names in SDL_RENDER_DRIVER is used as it is.
SDL_Renderer* CreateCheapestRenderer(SDL_Window* window);
