// The desktop back end: an SDL2 window is the VGA display, the process's
// standard output is the DOS console, and the wall clock drives the model.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>

#include "hosts/terminal/terminal.h"
#include "platform/machine.h"

class SdlHost : public Host {
public:
    SdlHost();
    ~SdlHost() override;

    // Whether a display server could be reached: the card's display.
    bool DisplayAvailable() const { return videoReady_; }
    // The end of a run: the window closes and the terminal is left with what
    // the program left on the text screen. Returns the exit code to use.
    std::uint8_t Finish(const Machine& machine, std::uint8_t exitCode);

    // Host
    std::uint64_t Now() override;
    std::uint64_t WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool wakeOnInput,
                            InputQueue& input) override;
    void PresentFrame(const Machine& machine) override;
    std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) override;

private:
    bool HandleEvent(const SDL_Event& event, InputQueue& input);  // true: input handed over
    void OpenWindow();
    void ToggleFullScreen();
    void UpdateTitle(const Machine& machine);
    void CloseWindow();
    void Draw(const Machine& machine);

    std::chrono::steady_clock::time_point start_;
    bool videoReady_ = false;
    bool windowFailed_ = false;  // reported once; the program runs on without a picture
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool drawsIntoWindowSurface_ = false;  // SDL's software renderer
    bool coveringDisplay_ = false;         // full screen made by hand, without a window manager
    SDL_Rect windowedPlace_{};             // where the window was before
    std::uint64_t titledViewNs_ = 0;       // the view the title names (0: none, the plain "TESSARIN")
    std::uint64_t drawnChanges_ = ~0ull;
    bool redraw_ = true;
    TerminalConsole terminal_;
};
