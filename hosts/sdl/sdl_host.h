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

    std::uint64_t WallNs() override;
    void WaitUntil(Machine& machine, std::uint64_t deadlineNs, bool wakeOnInput) override;
    void Present(const Machine& machine) override;
    void VideoModeSet(Machine& machine) override;
    bool DisplayPresent() override { return videoReady_; }
    std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) override;
    [[noreturn]] void EndProcess(const Machine& machine, std::uint8_t exitCode) override;
    [[noreturn]] void TimeLimitReached(const Machine& machine) override;

private:
    bool HandleEvent(Machine& machine, const SDL_Event& event);  // true: input delivered
    void OpenWindow();
    void CloseWindow();
    void Draw(const Machine& machine);

    std::chrono::steady_clock::time_point start_;
    bool videoReady_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::uint64_t drawnChanges_ = ~0ull;
    bool redraw_ = true;
    TerminalConsole terminal_;
};
