// tessarin [FILE.ANS [small]]: the program in an SDL window, with the
// terminal as its console.
#include <csignal>
#include <memory>

#include "hosts/sdl/sdl_host.h"
#include "platform/pc.h"
#include "program/shell/program.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed console shows as a write error
    static SdlHost host;
    static Machine machine;
    PowerOn(machine, host, argc, argv);
    ProgramMain();
    DosEndProcess(0);
}
