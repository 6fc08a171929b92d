// The browser back end: a 320 x 200 canvas on the page is the VGA display,
// the page's console panel is the DOS console, and the page's clock drives
// the model. Waiting sleeps in the browser's event loop (the build suspends
// the program there and resumes it from a timer or from the next input), so
// an idle page costs almost nothing. The page's own code, the JavaScript
// library web_library.js, collects keys and touches as input events, and
// scrolls (a drag, the wheel, Page Up and Down), which the host hands the
// view as Up or Down held for as many frames as the lines asked for. The
// page learns when a view is shown and the name of its piece.
#pragma once

#include <cstdint>

#include "hosts/web/web_console.h"
#include "platform/machine.h"

class WebHost : public Host {
public:
    // A new run: the clock starts at 0, the console is empty.
    void Start();
    // The end of a run: the console shows what the program left on the text
    // screen and the page shows the console.
    void Finish(const Machine& machine);

    // Host
    std::uint64_t Now() override;
    std::uint64_t WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool wakeOnInput,
                            InputQueue& input) override;
    void PresentFrame(const Machine& machine) override;
    std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) override;

private:
    // Up or Down held for the page's scrolls, for as many more of the scroll
    // loop's reads (one after each retrace) as lines are left.
    struct ScrollHold {
        std::uint8_t scanCode = 0;  // 0: none
        int lines = 0;
    };

    std::uint64_t WallNs();  // the page's clock since the run began
    void TakeInput(InputQueue& input);
    void Scroll(int lines, InputQueue& input);
    std::uint64_t PassRetrace(std::uint64_t nowNs, std::uint64_t reachedNs);
    void EndHold(InputQueue& input);
    void PushInput(const InputEvent& event, InputQueue& input);
    void ShowConsole();
    void ShowGraphics(bool graphics);
    void ShowView(const Machine& machine);
    void Draw(const Machine& machine);

    std::int32_t inputWaiting_ = 0;  // kept up to date by the page
    double startMs_ = 0;
    std::uint64_t lagNs_ = 0;  // how far Now() runs behind the page's clock
    int quietFrames_ = 0;      // frames in a row with the display at rest
    std::uint64_t restingChanges_ = 0;
    bool showingGraphics_ = false;
    std::uint64_t drawnChanges_ = ~0ull;
    // The view whose scroll loop runs (its time of showing; 0: none): only
    // it is scrolled, with the keyboard interrupt masked, so that a hold
    // reaches port 60h and never the BIOS buffer.
    std::uint64_t scrollingViewNs_ = 0;
    ScrollHold hold_;
    // Key codes handed to the model that the scroll loop has not read yet:
    // with the keyboard interrupt masked they wait in the keyboard, and the
    // loop takes one after each retrace.
    int unreadCodes_ = 0;
    WebConsole console_;
};

// The real time of day, for the machine's clock at power-on.
std::uint64_t WebTimeOfDayNs();
