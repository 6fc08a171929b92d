// tessarin [FILE.ANS [small]], tessarin FOLDER, tessarin PACK.ZIP [NAME
// [small]]: the program in an SDL window, with the terminal as its console.
#include <csignal>
#include <cstdio>
#include <memory>

#include "hosts/sdl/sdl_host.h"
#include "platform/current_directory.h"
#include "platform/pc.h"
#include "program/shell/program.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed console shows as a write error
    static SdlHost host;
    static Machine machine;
    PowerOn(machine, host, argc, argv);
    {  // gone before the program runs: its end skips destructors
        ServedDirectory served = ServeFirstArgument(machine);
        if (!served.problem.empty()) std::fprintf(stderr, "tessarin: %s\n", served.problem.c_str());
    }
    ProgramMain();
    DosEndProcess(0);
}
