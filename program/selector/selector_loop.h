// The file selector: scans the directory once, then shows the selector screen
// visit after visit, fading it in over a flying starfield, moving the
// highlight with the cursor keys and opening the selected file in the viewer.
#pragma once

#include <cstdint>

// ---- Starfield ------------------------------------------------------------
struct Star {
    std::int16_t x;        // -50 to 49 from the centre line
    std::int16_t y;        // -25 to 24
    std::int16_t z;        // depth 1 to 200, larger is farther
    std::int16_t screenX;  // the point of the last frame, drawn or not
    std::int16_t screenY;
};

inline constexpr std::uint16_t StarCount = 666;
// StarField[1] to StarField[666], always processed in that order.
extern Star StarField[StarCount + 1];

// ---- Selection ------------------------------------------------------------
struct GridCell {
    std::uint16_t column;  // 0-4
    std::uint16_t row;     // 0-24
};

extern GridCell Selection;        // survives from visit to visit
extern GridCell HighlightedCell;  // the cell HighlightCell drew last

// ---- Frame state ----------------------------------------------------------
inline constexpr std::uint8_t NoCommandKey = 156;  // last key at a visit's start
inline constexpr std::uint8_t EscKey = 27;
inline constexpr std::uint8_t SpaceKey = 32;
inline constexpr std::uint8_t EnterKey = 13;
inline constexpr std::uint8_t UpKey = 72;     // also 'H'
inline constexpr std::uint8_t DownKey = 80;   // also 'P'
inline constexpr std::uint8_t LeftKey = 75;   // also 'K'
inline constexpr std::uint8_t RightKey = 77;  // also 'M'

extern std::uint8_t LastKey;
extern std::int16_t FadeLevel;  // 63 down to 0
extern std::uint8_t FadePhase;  // 1: stars and texts, 2: backdrop, 3: done

// Runs the selector until Esc; the display is left in mode 13h.
void RunSelector();

// New random stars for a visit; the recorded screen points are kept.
void InitStarField();
// One frame of the stars: erase, project, draw behind the picture, advance.
void StepStarField();
// One frame of the fade: entries 140-255 in phase 1, then 1-11 in phase 2.
void StepFadeIn();
// Handles one key read from the keyboard: moves the selection where a name
// is, redraws the highlight, and for Space or Enter on a name views it.
// True when a view was shown, which ends the visit.
bool HandleKey(std::uint8_t key);
