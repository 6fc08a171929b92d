// One run of the program, written once for every host (the window, the
// headless runner, the exporter, the web page): power-on with the host's
// command line, its first argument served as the current drive, the host's
// own state set, the program run to its process end. The host then presents
// what is left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

class Drive;

struct RunRequest {
    std::vector<std::string> arguments;  // the host's command line after the program's name
    // The first argument is served when it names a drive (ServeFirstArgument);
    // off for pieces of the program that a test runs on the arguments as
    // they are.
    bool serveFirstArgument = true;
    // The first argument names a file to view (ServeFirstArgument).
    bool firstArgumentNamesAFile = false;
    // A drive to serve instead (the run owns it); the arguments stay as they are.
    Drive* drive = nullptr;
    bool machineZeroed = false;  // the machine's bytes are all zero already
    // The tool a served pack's damage is reported as, on standard error
    // ("tessarin: X.ZIP: ..."); null: not reported.
    const char* reporter = nullptr;
    // The host's own state on the machine, set after power-on.
    std::function<void(Machine&)> prepare;
    // A piece of the program to run instead of all of it.
    std::function<void()> body;
};

struct RunOutcome {
    RunResult result{};
    bool served = false;  // a drive was served
    std::string problem;  // what a served pack could not read
};

RunOutcome RunTessarin(Machine& machine, Host& host, const RunRequest& request);
