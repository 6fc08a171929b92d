// TESSARIN.EXE's entry from crt0: the console takes over the display as it
// finds it, then the program runs and ends the process itself.
#include "hosts/dos/dos_host.h"
#include "program/shell/program.h"

void DosMain() {
    StartConsole();
    ProgramMain();
}
