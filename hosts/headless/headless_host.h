// The headless back end: the machine on a virtual clock, keys from a script,
// captures of the display, the console collected (and optionally echoed).
// Used by tessarin-headless, tessarin-render and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// What a host sets for one run of the program on the headless machine.
struct HeadlessOptions {
    bool displayPresent = true;             // the card has a display wired to it
    bool echoConsole = false;               // also write the console to standard output
    bool colorConsole = false;              // with SGR colours when echoing
    std::uint32_t freeParagraphsLimit = 0;  // 0: all conventional memory
    // The time of day at power-on: midnight unless set, so that a script runs
    // the same way every time (the selector's random seed comes from it).
    std::uint64_t timeOfDayAtPowerOnNs = 0;
    double timeLimitMs = 60000;  // of virtual time; 0: none
    // The tool a served pack's damage is reported as on standard error; null: not reported.
    const char* reporter = nullptr;
    // The first argument names a file to view (ServeFirstArgument).
    bool firstArgumentNamesAFile = false;
    // The run ends when the first view is shown (machine().view holds it).
    bool endAtView = false;
    // The run keeps what the viewer draws there (platform/draw_record.h);
    // null: nothing is kept.
    DrawRecord* drawRecord = nullptr;
};

class HeadlessHost : public Host {
public:
    HeadlessHost();
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Script, in milliseconds of virtual time from power-on.
    void KeyDownAt(double ms, std::uint8_t scanCode, std::uint8_t character);
    void KeyUpAt(double ms, std::uint8_t scanCode);
    void PressAt(double ms, std::uint8_t scanCode, std::uint8_t character);  // up 30 ms later
    bool PressAt(double ms, const std::string& keyName);
    void CaptureAt(double ms, std::function<void(const Machine&)> capture);
    void CloseAt(double ms);
    // Forgets every action scheduled so far, for a host used for another run.
    void ClearScript();

    // Runs the program as every host runs it (hosts/run): on a fresh
    // machine, the first argument served, until it ends the process. A
    // drive, when given, is served in the first argument's place, and the
    // arguments stay as they are. Returns the exit code; 124 when the time
    // limit passes.
    int Run(const std::vector<std::string>& arguments, const HeadlessOptions& options = {},
            std::unique_ptr<Drive> drive = nullptr);

    // The host's halves of a run, which Run puts around the program's: a run
    // of another entry on the machine is made of them too. Start, on the
    // machine just powered on, sets it as the options say and plays the
    // script from its beginning, what the last run left forgotten; Finish
    // keeps how the run ended, takes the exit screen, ends the echo and
    // returns the exit code (124 past the time limit).
    void Start(const HeadlessOptions& options);
    int Finish(const RunOutcome& outcome);

    // What the last run left.
    const RunOutcome& outcome() const { return outcome_; }   // how it ended, what was served
    const std::string& console() const { return console_; }  // console bytes as the program wrote them
    // The text screen left at a normal end, as UTF-8 rows; empty when the
    // program did not set a text mode.
    const std::string& exitScreen() const { return exitScreen_; }
    std::uint64_t presentedFrames() const { return presentedFrames_; }  // frames begun in mode 13h
    Machine& machine() { return *machine_; }

    // Host
    std::uint64_t Now() override { return 0; }
    std::uint64_t WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool wakeOnInput,
                            InputQueue& input) override;
    void PresentFrame(const Machine& machine) override;
    std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) override;

private:
    void Schedule(HeadlessAction action);
    Machine* machine_;
    bool machineZeroed_ = true;            // as NewMachine made it: no run has started on it
    std::vector<HeadlessAction> actions_;  // sorted by time, stable
    std::size_t nextAction_ = 0;
    HeadlessOptions options_;  // the run's
    RunOutcome outcome_;
    std::string console_;
    std::string exitScreen_;
    std::uint64_t presentedFrames_ = 0;
};

// Writes an 8-bit RGB PNG of the current scan-out (320 x 200). False on failure.
bool WriteScanOutPng(const Machine& machine, const std::string& path);
