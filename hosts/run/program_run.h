// One run of the program, written once for every host (the window, the
// headless runner, the exporter, the web page): power-on with the host's
// command line, its first argument served as the current drive, the host's
// own state set, the program run to its process end. The host then presents
// what is left.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/machine.h"

struct RunRequest {
    std::vector<std::string> arguments;  // the host's command line after the program's name
    // The first argument names a file to view (ServeFirstArgument).
    bool firstArgumentNamesAFile = false;
    // A drive to serve in the first argument's place; the arguments stay as
    // they are.
    std::unique_ptr<Drive> drive;
    bool machineZeroed = false;  // the machine's bytes are all zero already
    // The tool a served pack's damage is reported as, on standard error
    // ("tessarin: X.ZIP: ..."); null: not reported.
    const char* reporter = nullptr;
    // The host's own state on the machine, set after power-on.
    std::function<void(Machine&)> prepare;
};

struct RunOutcome {
    RunResult result{};
    bool served = false;  // a drive was served
    std::string problem;  // what a served pack could not read
};

RunOutcome RunTessarin(Machine& machine, Host& host, RunRequest request);

// The program's command line as power-on takes it (argument count = size -
// 1): its name, then the arguments, then a null; it points into arguments.
std::vector<const char*> ProgramCommandLine(const std::vector<std::string>& arguments);
