// The current directory's file names, collected once per run for the
// selector's grid and handed whole to the viewer.
#pragma once

#include <cstdint>

#include "platform/text.h"

// Room of the name table; entries are numbered 1 to NameTableRoom.
inline constexpr std::uint16_t NameTableRoom = 685;

// NameTable[k] for k = 1 .. NameCount: the names in directory order, each kept
// whole so that it can be opened. NameTable[0] is not used.
extern Text NameTable[NameTableRoom + 1];
extern std::uint16_t NameCount;

// Fills NameTable with the ordinary files of the current directory and sets
// NameCount; stops when the table is full. A failing search leaves 0.
void ScanDirectory();
