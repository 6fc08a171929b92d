// The PC keyboard as the BIOS reads it, US layout: the set 1 make code of
// each key, its name, and the characters interrupt 16h gives it. Hosts map
// their own key codes onto these; the one table is in key_layout.cpp.
#pragma once

#include <cstdint>

struct PcKey {
    const char* name;  // "Esc", "Up", "F1", "a", "1", ...
    std::uint8_t scanCode;
    char plain;    // the character without Shift (0: none, the BIOS gives 0 and the scan code)
    char shifted;  // with Shift
};

// Every key of the layout, or nullptr.
const PcKey* FindPcKeyByScanCode(std::uint8_t scanCode);
const PcKey* FindPcKeyByName(const char* name);
// The key whose plain or shifted character is ch (and whether Shift gives it).
const PcKey* FindPcKeyByCharacter(char ch, bool& shifted);

// What the BIOS gives the key with these modifiers: Shift, Caps Lock on
// letters, Ctrl with a letter giving its control code.
std::uint8_t BiosCharacter(const PcKey& key, bool shift, bool capsLock, bool ctrl);
