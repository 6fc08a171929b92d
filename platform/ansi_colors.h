// The two orders of the eight basic colours: the PC's text attribute order
// (1 blue, 4 red) and the ANSI (SGR) order of escape codes 30-37 and 40-47
// (1 red, 4 blue). Swapping bits 0 and 2 turns one into the other, so the
// one table serves both ways.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t PcColorOfAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline std::uint8_t AnsiColorOfPcColor(std::uint8_t pcColor) { return PcColorOfAnsiColor[pcColor & 7]; }
