// dos-screen-terminal DUMP: the text screen that SCRDUMP.COM saved after
// TESSARIN.EXE ended (4000 bytes of character and attribute cells, then the
// cursor's column and row), written to standard output the way the terminal
// host writes the screen a program leaves: the rows down to the cursor in
// their colours. The DOS tests compare it with tessarin-headless --color.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hosts/terminal/terminal.h"
#include "platform/machine.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dos-screen-terminal DUMP\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    std::uint8_t dump[TextScreenBytes + 2];
    std::size_t got = std::fread(dump, 1, sizeof dump, file);
    std::fclose(file);
    if (got != sizeof dump) {
        std::fprintf(stderr, "%s: %zu bytes, not %zu\n", argv[1], got, sizeof dump);
        return 2;
    }
    static Machine machine;
    std::memcpy(machine.console.textScreen, dump, TextScreenBytes);
    machine.console.cursorColumn = dump[TextScreenBytes];
    machine.console.cursorRow = dump[TextScreenBytes + 1];
    machine.console.textModeSetByProgram = true;
    TerminalConsole terminal(STDOUT_FILENO, true);
    return terminal.Finish(machine, 0);
}
