// The current directory's file names, collected once per run for the
// selector's grid and handed whole to the viewer.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/text.h"

// Room of the name table; entries are numbered 1 to NameTableRoom.
inline constexpr std::uint16_t NameTableRoom = 685;

// One name as the table keeps it: room for the longest name the platform's
// directory search returns (12 characters on DOS, so that the whole table
// fits beside the program), and so every name is kept whole.
struct NameEntry {
    std::uint8_t length;
    char chars[FoundNameLength];
};

// NameTable[k] for k = 1 .. NameCount: the names in directory order, each kept
// whole so that it can be opened. NameTable[0] is not used.
extern NameEntry NameTable[NameTableRoom + 1];
extern std::uint16_t NameCount;

// Fills NameTable with the ordinary files of the current directory and sets
// NameCount; stops when the table is full. A failing search leaves 0.
void ScanDirectory();

// An entry's name as a text, and a text kept as an entry (cut to the room).
Text NameText(const NameEntry& entry);
void StoreName(NameEntry& entry, const Text& name);
