// How a file name appears in a cell of the selector's grid: its characters
// as code page 437 glyph codes, at most 12 of them.
#pragma once

#include <cstdint>

#include "platform/text.h"

// Glyphs a grid cell holds; a longer name shows its first CellGlyphs - 1
// glyphs and then "~".
inline constexpr std::uint8_t CellGlyphs = 12;

// A UTF-8 name as code page 437 codes, one per character; a malformed byte
// sequence becomes one '?'.
Text Cp437FromUtf8(const Text& name);

// The name as drawn in its grid cell: converted, then cut to 12 glyphs.
Text GridCellName(const Text& name);
