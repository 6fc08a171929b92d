// The credits screen left on the text display when the program ends, in the
// crunched text-screen format (see shell/uncrunch.h).
#pragma once

#include <cstdint>

// 13 rows, each ended by opcode 24; decodes with UncrunchScreen. Generated
// from art/exit_screen.txt.
extern const std::uint8_t ExitScreen[];
extern const std::uint16_t ExitScreenLength;
