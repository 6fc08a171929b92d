// The intro caption "LOADING..." that rises at the bottom of the screen while
// a file is drawn.
#pragma once

#include <cstdint>

// 10 rows of 64 bytes (row r, column c at byte 64*r + c) and a final byte 0.
// Values: 0 no ink, 253 letter corners, 254 strokes. Generated from
// art/intro_logo.txt.
extern const std::uint8_t IntroLogo[641];
