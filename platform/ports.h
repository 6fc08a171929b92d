// The I/O ports of the PC that the program writes and reads: the interrupt
// controller's mask, the keyboard controller's data, and the VGA's registers.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t InterruptMaskPort = 0x21;  // PIC 1: a set bit masks its line
inline constexpr std::uint16_t KeyboardDataPort = 0x60;   // the last code the keyboard sent
inline constexpr std::uint16_t SequencerIndexPort = 0x3C4;
inline constexpr std::uint16_t SequencerDataPort = 0x3C5;
inline constexpr std::uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t DacDataPort = 0x3C9;  // red, green, blue in turn
inline constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
inline constexpr std::uint16_t GraphicsDataPort = 0x3CF;
inline constexpr std::uint16_t CrtcIndexPort = 0x3D4;
inline constexpr std::uint16_t CrtcDataPort = 0x3D5;
inline constexpr std::uint16_t InputStatus1Port = 0x3DA;  // bit 3: vertical retrace
