// What the pieces of the DOS build share beyond platform/pc.h: the state
// crt0 hands over and the console's start-up.
#pragma once

#include <cstdint>

extern "C" {
// Set by crt0 before any C++ code runs.
extern std::uint16_t DosPspSegment;
extern std::uint8_t DosCommandTail[128];  // PSP:80h: length, text, CR
// The entry from crt0, with .bss zeroed and the static initialisers run.
[[noreturn]] void DosMain();
// The handler crt0 provides for the moment IRQ 1 is unmasked (hardware.cpp).
void DosDropKeyboardCode();
}

// Takes over the display as the program finds it: a mode other than the
// text modes 0-3 and 7 becomes 80 x 25 colour text, and the colours under
// the cursor (without blink) become the current ones.
void StartConsole();
