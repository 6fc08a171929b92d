// The program on the web page. The page calls WebRun for every run (the
// first, a start again, a run over files the user added) and learns the
// scan codes of the keys it maps from WebScanCode.
#include <emscripten/emscripten.h>

#include <string>

#include "hosts/web/web_host.h"
#include "platform/key_layout.h"
#include "program/shell/program.h"

namespace {

WebHost host;
Machine machine;
std::string fileArgument;
std::string modeArgument;

void RunMain(void*) { ProgramMain(); }

}  // namespace

extern "C" {

// Runs the program as "tessarin [FILE [MODE]]" (an empty text leaves the
// argument out) until it ends; returns its exit code.
EMSCRIPTEN_KEEPALIVE int WebRun(const char* file, const char* mode) {
    fileArgument = file;
    modeArgument = mode;
    const char* arguments[] = {"tessarin", fileArgument.c_str(), modeArgument.c_str(), nullptr};
    int count = fileArgument.empty() ? 1 : modeArgument.empty() ? 2 : 3;
    host.Start();
    PowerOn(machine, host, count, arguments);
    machine.clock.timeOfDayAtPowerOnNs = WebTimeOfDayNs() % NsPerDay;
    RunResult result = RunProgram(machine, RunMain, nullptr);
    host.Finish(machine);
    return result.exitCode;
}

// The set 1 scan code of the PC key of this name ("Esc", "Up", "a", ...), 0
// for none.
EMSCRIPTEN_KEEPALIVE int WebScanCode(const char* name) {
    const PcKey* key = FindPcKeyByName(name);
    return key == nullptr ? 0 : key->scanCode;
}
}
