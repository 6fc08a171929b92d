// What the host's first argument names, decided the same way by every host
// before the run (hosts/run). A folder, or a file whose content is an
// archive (a pack), becomes the DOS current drive, and the program sees only
// the arguments after it: "tessarin FOLDER" and "tessarin PACK.ZIP" show the
// selector over it, "tessarin PACK.ZIP NAME small" views one entry, just as
// the program started inside would. A file whose path a DOS command line
// cannot carry (a blank or a control byte in it) is viewed all the same: its
// folder is served and the program gets a name the drive resolves to it. Any
// other first argument is left to the program.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"

class Drive;

struct ServedDirectory {
    Drive* drive = nullptr;  // null: the first argument names no drive
    // The program's arguments (after its name) with that drive served.
    std::vector<std::string> arguments;
    // Non-empty for a pack that could not be read to its end: one line for
    // the host to show ("X.ZIP: the pack cannot be read past entry 3: ...").
    // The entries before the damage are served.
    std::string problem;
};

// hostArguments: the host's command line after the program's name. With
// namesAFile the host knows that the first argument names a file to view (an
// exporter's input): only a name the command line cannot carry is served.
ServedDirectory ServeFirstArgument(const std::vector<std::string>& hostArguments, bool namesAFile = false);

// Makes drive the machine's current drive (null: the process's current
// directory again). The machine owns it from then on: the end of the run
// deletes it, as it closes the files still open.
void ServeDrive(Machine& machine, Drive* drive);
