/*
 * Runs the program once on the caller's machine. The request first settles the drive and
 * arguments. Power-on, serving the drive and the host's prepare hook follow in that order, before
 * the program starts.
 */
#include "hosts/run/program_run.h"

#include <cstdio>

#include "hosts/text/visible_name.h"
#include "platform/current_directory.h"
#include "program/shell/program.h"

std::vector<const char*> ProgramCommandLine(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"tessarin"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return argv;
}

RunOutcome RunTessarin(Machine& machine, Host& host, RunRequest request) {
    ServedDirectory served;
    if (request.drive != nullptr) {
        // After release() the request no longer destroys the drive; a raw pointer carries it on to
        // ServeDrive.
        served.drive = request.drive.release();
        served.arguments = request.arguments;
    } else {
        served = ServeFirstArgument(request.arguments, request.firstArgumentNamesAFile);
    }
    // The program's command line lives here until the run has ended.
    std::vector<const char*> argv = ProgramCommandLine(served.arguments);
    // The closing null is not counted: two arguments make four entries, so argc is 3.
    int argc = static_cast<int>(argv.size() - 1);
    if (request.machineZeroed) {
        PowerOnZeroed(machine, host, argc, argv.data());
    } else {
        PowerOn(machine, host, argc, argv.data());
    }
    ServeDrive(machine, served.drive);
    if (request.prepare) request.prepare(machine);
    // A null reporter silences only this message; the outcome still carries the problem.
    if (!served.problem.empty() && request.reporter != nullptr)
        std::fprintf(stderr, "%s: %s\n", request.reporter, VisibleName(served.problem).c_str());
    RunOutcome outcome;
    outcome.served = served.drive != nullptr;
    outcome.problem = served.problem;
    outcome.result = RunProgram(
        machine, [](void*) { ProgramMain(); }, nullptr);
    return outcome;
}
