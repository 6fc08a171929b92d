// tessarin [FILE.ANS [small]]: the program in an SDL window, with the
// terminal as its console.
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "hosts/sdl/sdl_host.h"
#include "program/shell/program.h"

namespace {

// The real time of day, for the machine's clock at power-on.
std::uint64_t LocalTimeOfDayNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::uint64_t seconds =
        static_cast<std::uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return seconds * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

void RunMain(void*) { ProgramMain(); }

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed console shows as a write error
    static SdlHost host;
    static Machine machine;
    PowerOn(machine, host, argc, argv);
    machine.vga.displayAttached = host.DisplayAvailable();
    machine.clock.timeOfDayAtPowerOnNs = LocalTimeOfDayNs();
    RunResult result = RunProgram(machine, RunMain, nullptr);
    // No SDL_Quit and no destructors: on X11 SDL_Quit closes SDL's second
    // display connection, whose final sync can bring back an error for a
    // wake-up message that SDL sent to the window just destroyed; Xlib's
    // default handler then calls exit(1) from inside SDL_Quit. The process
    // ends at once and the server frees the window and connections.
    std::_Exit(host.Finish(machine, result.exitCode));
}
