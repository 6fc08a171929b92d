// The PC keys that SDL's keys stand for, and the character a key gives.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/key_layout.h"

// The PC key (set 1 make code) of SDL's key, or null for a key the PC has not.
const PcKey* FindKey(SDL_Scancode code);
// The character the keyboard BIOS gives for the key with these modifiers.
std::uint8_t CharacterFor(const PcKey& key, Uint16 modifiers);
