// One file from set-up to fade-out: planar mode with black colours, the
// rising "LOADING..." caption, loading and drawing, the caption fade, the
// picture's fade-in, scrolling with Up and Down, and the fade-out.
#pragma once

#include <cstdint>

#include "platform/text.h"

// The line of the 800-line virtual screen shown at the top: 0-600.
extern std::uint16_t TopLine;

inline constexpr std::uint16_t LastTopLine = 600;

// Shows the file; returns in the planar mode with every colour black. The
// shared ViewMode must hold the same text as viewMode.
void ViewAnsiFile(const Text& name, const Text& viewMode);
// Raises the caption one line per frame into lines 189-198 of the draw page.
void DrawIntroLogo();
// One fade step: every text and shade colour lowered by level (0-63), floored
// at 0; then one wait for the retrace.
void SetViewColors(std::uint8_t level);
// Scrolls on the keyboard controller's port until Enter, Esc or Space.
void RunScrollLoop();
