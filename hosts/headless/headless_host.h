// The headless back end: the machine on a virtual clock, keys from a script,
// captures of the display, the console collected (and optionally echoed).
// Used by tessarin-headless, tessarin-render and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/run/program_run.h"
#include "platform/machine.h"

struct HeadlessAction {
    enum class Kind { KeyDown, KeyUp, Capture, Close };
    std::uint64_t atNs = 0;
    Kind kind = Kind::KeyDown;
    std::uint8_t scanCode = 0;
    std::uint8_t character = 0;
    std::function<void(const Machine&)> capture;
};

// A key by name (Up, Down, Left, Right, Enter, Esc, Space, PageUp, PageDown,
// F1 ... F10, Home, End, Tab, Backspace, Insert, Delete) or by one printable
// character, with Shift where the character needs it. False for an unknown
// name.
bool LookUpKey(const std::string& name, std::uint8_t& scanCode, std::uint8_t& character);

class HeadlessHost : public Host {
public:
    HeadlessHost();
    ~HeadlessHost() override;

    // Script, in milliseconds of virtual time from power-on.
    void KeyDownAt(double ms, std::uint8_t scanCode, std::uint8_t character);
    void KeyUpAt(double ms, std::uint8_t scanCode);
    void PressAt(double ms, std::uint8_t scanCode, std::uint8_t character);  // up 30 ms later
    bool PressAt(double ms, const std::string& keyName);
    void CaptureAt(double ms, std::function<void(const Machine&)> capture);
    void CloseAt(double ms);
    // Forgets every action scheduled so far, for a host used for another run.
    void ClearScript();

    bool displayPresent = true;             // the card has a display wired to it
    bool echoConsole = false;               // also write the console to standard output
    bool colorConsole = false;              // with SGR colours when echoing
    std::string console;                    // console bytes as the program wrote them
    std::string exitScreen;                 // the text screen left at a normal end, as UTF-8 rows
    std::uint64_t presentedFrames = 0;      // frames begun in mode 13h
    std::uint32_t freeParagraphsLimit = 0;  // 0: all conventional memory
    // The time of day at power-on: midnight unless set, so that a script runs
    // the same way every time (the selector's random seed comes from it).
    std::uint64_t timeOfDayAtPowerOnNs = 0;
    // The tool a served pack's damage is reported as on standard error; null: not reported.
    const char* reporter = nullptr;
    // The first argument names a file to view (RunRequest).
    bool firstArgumentNamesAFile = false;
    // The run ends when the first view is shown (machine().view holds it).
    bool endAtView = false;
    RunOutcome lastRun;  // how the last run ended

    // Runs the program as every host runs it (hosts/run): on a fresh machine,
    // the first argument served, until it ends the process. Returns the exit
    // code; 124 when the virtual time limit passes.
    int RunTessarin(const std::vector<std::string>& arguments, double timeLimitMs = 60000);
    // The same with a piece of the program in place of all of it.
    int RunServed(const std::function<void()>& body, const std::vector<std::string>& arguments,
                  double timeLimitMs = 60000);
    // Runs entry (or any piece of the program) on a fresh machine with the
    // arguments as they are, none served, until it ends the process (or
    // returns, which counts as exit code 0).
    int Run(void (*entry)(), const std::vector<std::string>& arguments, double timeLimitMs = 60000);
    int RunFunction(const std::function<void()>& body, const std::vector<std::string>& arguments = {},
                    double timeLimitMs = 60000);

    Machine& machine() { return *machine_; }

    // Host
    std::uint64_t Now() override { return 0; }
    std::uint64_t WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool wakeOnInput,
                            InputQueue& input) override;
    void PresentFrame(const Machine& machine) override;
    std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) override;

private:
    int RunRequested(const std::vector<std::string>& arguments, const std::function<void()>& body, bool serve,
                     double timeLimitMs);
    void Schedule(HeadlessAction action);
    Machine* machine_;
    bool machineZeroed_ = true;
    std::vector<HeadlessAction> actions_;  // sorted by time, stable
    std::size_t nextAction_ = 0;
};

// Writes an 8-bit RGB PNG of the current scan-out (320 x 200). False on failure.
bool WriteScanOutPng(const Machine& machine, const std::string& path);
