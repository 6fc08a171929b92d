// The program on the web page. The page calls WebRun for every run (the
// first, a start again, a run over files the user added) and learns the
// scan codes of the keys it maps from WebScanCode, and the name to give a
// file it fetches from WebCarriableName.
#include <emscripten/emscripten.h>

#include <string>
#include <utility>

#include "hosts/run/program_run.h"
#include "hosts/web/web_host.h"
#include "platform/command_tail.h"
#include "platform/key_layout.h"

namespace {

WebHost host;
Machine machine;

}  // namespace

extern "C" {

// Runs the program as "tessarin [FILE [MODE]]" (an empty text leaves the
// argument out), as every host runs it (hosts/run: a FILE that names a
// folder or a pack is served as the current directory), until it ends;
// returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebRun(const char* file, const char* mode) {
    RunRequest request;
    if (*file != '\0') request.arguments.push_back(file);
    if (*file != '\0' && *mode != '\0') request.arguments.push_back(mode);
    request.reporter = "tessarin";
    request.prepare = [](Machine& m) { m.clock.timeOfDayAtPowerOnNs = WebTimeOfDayNs() % NsPerDay; };
    host.Start();
    RunResult result = RunTessarin(machine, host, std::move(request)).result;
    host.Finish(machine);
    return result.exitCode;
}

// The name (UTF-8) with every byte that the command line would split at made
// a "_": the name the page gives a file it fetches for the program to view.
EMSCRIPTEN_KEEPALIVE const char* WebCarriableName(const char* name) {
    static std::string carried;
    carried = name;
    MakeCarriable(carried.data(), carried.size());
    return carried.c_str();
}

// The set 1 scan code of the PC key of this name ("Esc", "Up", "a", ...), 0
// for none.
EMSCRIPTEN_KEEPALIVE int WebScanCode(const char* name) {
    const PcKey* key = FindPcKeyByName(name);
    return key == nullptr ? 0 : key->scanCode;
}
}
