/*
 * Turns a request into an outcome: the drive and arguments are settled first, then argv is built
 * for power-on, and RunBody goes to RunProgram with the request's body as its context.
 */
#include "hosts/run/program_run.h"

#include <cstdio>

#include "platform/current_directory.h"
#include "program/shell/program.h"

namespace {

void RunBody(void* context) {
    const std::function<void()>& body = *static_cast<const std::function<void()>*>(context);
    if (body) {
        body();
    } else {
        ProgramMain();
    }
}

}  // namespace

RunOutcome RunTessarin(Machine& machine, Host& host, const RunRequest& request) {
    ServedDirectory served;
    // A given drive wins over serveFirstArgument; on this path the drive may be null and problem
    // stays empty.
    if (request.drive != nullptr || !request.serveFirstArgument) {
        served.drive = request.drive;
        served.arguments = request.arguments;
    } else {
        served = ServeFirstArgument(request.arguments, request.firstArgumentNamesAFile);
    }
    // The program's command line lives here until the run has ended.
    std::vector<const char*> argv{"tessarin"};
    for (const std::string& argument : served.arguments) argv.push_back(argument.c_str());
    // The closing null is not counted: one argument makes three entries and argc 2.
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size() - 1);
    if (request.machineZeroed) {
        PowerOnZeroed(machine, host, argc, argv.data());
    } else {
        PowerOn(machine, host, argc, argv.data());
    }
    ServeDrive(machine, served.drive);
    if (request.prepare) request.prepare(machine);
    // A problem does not stop the run, and the outcome carries it even without a reporter.
    if (!served.problem.empty() && request.reporter != nullptr)
        std::fprintf(stderr, "%s: %s\n", request.reporter, served.problem.c_str());
    RunOutcome outcome;
    outcome.served = served.drive != nullptr;
    outcome.problem = served.problem;
    // The cast only fits the untyped context; RunBody reads it back as const.
    outcome.result = RunProgram(machine, RunBody, const_cast<std::function<void()>*>(&request.body));
    return outcome;
}
