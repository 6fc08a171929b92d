// The program's console calls (platform/pc.h), defined once for the model and
// the DOS build over the two things each side supplies: the current
// attribute, and the writer that takes bytes through its teletype.
#pragma once

#include <cstdint>

// The console's current colours: background << 4 | text.
std::uint8_t& ConsoleAttribute();
// Writes bytes to the console; returns 0 or a DOS error number.
std::uint16_t ConsoleWriteBytes(const std::uint8_t* bytes, int count);
