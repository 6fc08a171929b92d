// The DOS file and search calls while the current directory is a pack;
// dos.cpp routes them here.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/pc.h"

// Opens the named entry as handle slot `slot`: 2 when the pack has no entry
// of that name, 5 for a folder or link entry and for write access.
std::uint16_t PackOpenFile(DosState& dos, int slot, const Text& name, std::uint8_t access);
// A read fault (30) when the entry cannot be decoded.
std::uint16_t PackReadFile(DosState& dos, int slot, std::uint8_t* buffer, std::uint16_t count,
                           std::uint16_t& delivered);
void PackCloseFile(DosState& dos, int slot);
// Fills the record from the search's next regular entry; 18 at the end.
std::uint16_t PackNextMatch(DosState& dos, DosSearchRecord& record);
