// What the program's first argument names, decided the same way by every
// host after PowerOn and before the program runs. A folder, or a file whose
// content is an archive (a pack), becomes the DOS current directory, and the
// program sees only the arguments after it: "tessarin FOLDER" and
// "tessarin PACK.ZIP" show the selector over it, "tessarin PACK.ZIP NAME
// small" views one entry, just as the program started inside would. Any
// other first argument is left to the program.
#pragma once

#include <cstddef>
#include <string>

#include "platform/machine.h"

struct ServedDirectory {
    enum class Kind { NotServed, Folder, Pack };
    Kind kind = Kind::NotServed;
    // Non-empty for a pack that could not be read to its end: one line for
    // the host to show ("X.ZIP: the pack cannot be read past entry 3: ...").
    // The entries before the damage are served.
    std::string problem;
};

ServedDirectory ServeFirstArgument(Machine& machine);
