// What the program's first argument names, decided the same way by every
// host after PowerOn and before the program runs. A folder, or a file whose
// content is an archive (a pack), becomes the DOS current drive, and the
// program sees only the arguments after it: "tessarin FOLDER" and
// "tessarin PACK.ZIP" show the selector over it, "tessarin PACK.ZIP NAME
// small" views one entry, just as the program started inside would. Any
// other first argument is left to the program.
#pragma once

#include <string>

#include "platform/machine.h"

class Drive;

struct ServedDirectory {
    bool served = false;
    // Non-empty for a pack that could not be read to its end: one line for
    // the host to show ("X.ZIP: the pack cannot be read past entry 3: ...").
    // The entries before the damage are served.
    std::string problem;
};

ServedDirectory ServeFirstArgument(Machine& machine);

// Makes drive the machine's current drive (null: the process's current
// directory again). The machine owns it from then on: the end of the run
// deletes it, as it closes the files still open.
void ServeDrive(Machine& machine, Drive* drive);
