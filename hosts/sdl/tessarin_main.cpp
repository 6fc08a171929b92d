// tessarin [FILE.ANS [small]], tessarin FOLDER, tessarin PACK.ZIP [NAME
// [small]]: the program in an SDL window, with the terminal as its console.
// tessarin --help | --version, as the only argument, answer here; every
// other command line is the program's, run as every host runs it
// (hosts/run: a first argument that names a folder or a pack is served as
// its current directory).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "hosts/run/program_run.h"
#include "hosts/sdl/sdl_host.h"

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

void PrintHelp() {
    std::fputs(
        "usage: tessarin [FILE [MODE]] | FOLDER [FILE [MODE]] | PACK [NAME [MODE]]\n"
        "Shows ANSI art files as VGA pictures in a window.\n"
        "  tessarin              the file selector over the current directory\n"
        "  tessarin FILE         FILE in the normal view (4 x 4 pixels a cell)\n"
        "  tessarin FILE small   the small view (any MODE starting with s or S: a pixel a cell)\n"
        "  tessarin FOLDER       the selector over FOLDER; FOLDER FILE [MODE] views its FILE\n"
        "  tessarin PACK.ZIP     the selector over an art pack (ZIP, LHA, 7-Zip, RAR, tar, ...);\n"
        "                        PACK.ZIP NAME [MODE] views one entry\n"
        "  tessarin --help       this text\n"
        "  tessarin --version    the version\n"
        "Arguments are split at blanks, with no quoting; a file named like an option is\n"
        "shown as ./--help.\n"
        "Selector: cursor keys move, Space opens, Enter opens small, Esc leaves.\n"
        "View: Up and Down scroll while held; Enter, Esc or Space end it. F11: full screen.\n"
        "Exit status: 0, 1 when the file is not found, a DOS error number when a file or\n"
        "console operation fails.\n",
        stdout);
}

[[noreturn]] void RunInWindow(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed console shows as a write error
    static SdlHost host;
    static Machine machine;
    RunRequest request;
    request.arguments.assign(argv + 1, argv + argc);
    request.machineZeroed = true;  // static storage
    request.reporter = "tessarin";
    request.prepare = [](Machine& m) {
        m.vga.displayAttached = host.DisplayAvailable();
        m.clock.timeOfDayAtPowerOnNs = LocalTimeOfDayNs();
    };
    RunResult result = RunTessarin(machine, host, std::move(request)).result;
    // No SDL_Quit and no destructors: on X11 SDL_Quit closes SDL's second
    // display connection, whose final sync can bring back an error for a
    // wake-up message that SDL sent to the window just destroyed; Xlib's
    // default handler then calls exit(1) from inside SDL_Quit. The process
    // ends at once and the server frees the window and connections.
    std::_Exit(host.Finish(machine, result.exitCode));
}

}  // namespace

// --help and --version are answered only as the one argument: any other
// command line is the program's, which takes them as file names.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessarin %s\n", TESSARIN_VERSION);
        return 0;
    }
    RunInWindow(argc, argv);
}
