// The program's main flow: start-up checks, the command-line and selector run
// modes, the usage banner, the closing flash and the common ending.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/text.h"

// The entry: takes the command line through ArgumentCount and Argument and
// ends the process with the exit code of its path.
[[noreturn]] void ProgramMain();

// True when name is not empty and names a regular file that can be opened for
// reading and closed again; no message, no lasting effect.
bool FileExists(const Text& name);

// The usage line written three times over itself, fading from bright white
// to dark grey; leaves the console in light grey on black.
void ShowUsageBanner();

// Colour 0 white over the whole screen, then faded to black in 63 retraces.
void FlashWhite();

// The text screen as the exit screen is decoded onto it, before it replaces
// the screen whole.
extern std::uint8_t ExitScreenCopy[TextScreenBytes];

// Every normal end: text mode, the exit screen, the cursor below it, the
// file buffer given back, exit code 0. Also runs when the window is closed.
[[noreturn]] void EndNormally();
