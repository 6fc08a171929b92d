// Runs a piece of the program in place of all of it on a headless host's
// machine, for the tests, fuzzers and benchmarks that look at one part: the
// machine powered on with the arguments as its command line, the host
// started with the options (its script, its console), the piece run until it
// ends the process (returning counts as exit code 0), the run finished as
// the host finishes every run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/run/program_run.h"
#include "platform/current_directory.h"

namespace piece_detail {

inline int RunOn(HeadlessHost& host, const std::function<void()>& piece, const ServedDirectory& served,
                 const HeadlessOptions& options) {
    std::vector<const char*> argv = ProgramCommandLine(served.arguments);
    Machine& m = host.machine();
    PowerOn(m, host, static_cast<int>(argv.size() - 1), argv.data());
    ServeDrive(m, served.drive);
    host.Start(options);
    RunOutcome outcome;
    outcome.served = served.drive != nullptr;
    outcome.problem = served.problem;
    outcome.result = RunProgram(
        m, [](void* context) { (*static_cast<const std::function<void()>*>(context))(); },
        const_cast<std::function<void()>*>(&piece));
    return host.Finish(outcome);
}

}  // namespace piece_detail

// The arguments as they are, none served; the process's current directory
// is the drive.
inline int RunPiece(HeadlessHost& host, const std::function<void()>& piece,
                    const std::vector<std::string>& arguments = {}, const HeadlessOptions& options = {}) {
    ServedDirectory served;
    served.arguments = arguments;
    return piece_detail::RunOn(host, piece, served, options);
}

// The first argument served as every host serves it (ServeFirstArgument):
// a folder or a pack becomes the current drive.
inline int RunPieceServed(HeadlessHost& host, const std::function<void()>& piece,
                          const std::vector<std::string>& arguments, const HeadlessOptions& options = {}) {
    return piece_detail::RunOn(host, piece, ServeFirstArgument(arguments, options.firstArgumentNamesAFile),
                               options);
}
