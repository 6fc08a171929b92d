/*
 * Runs the selector as a loop of visits, each starting with a fresh mode set and redraw and ending
 * when a file has been viewed or Esc is pressed. Within a visit, each frame waits for the retrace,
 * advances the fade, moves the stars and then takes at most one key. Selection and the scanned
 * names outlive a visit, while the fade state and star positions are set up again. The fade sends
 * the colours in WorkingPalette to the DAC, so the screen must be drawn before the first frame.
 */
#include "program/selector/selector_loop.h"

#include "platform/pc.h"
#include "program/selector/directory_scan.h"
#include "program/selector/selector_screen.h"
#include "program/vga/linear_mode.h"
#include "program/vga/working_palette.h"
#include "program/viewer/view_file.h"
#include "program/viewer/view_mode.h"

Star StarField[StarCount + 1];
GridCell Selection;
GridCell HighlightedCell;
std::uint8_t LastKey;
std::int16_t FadeLevel;
std::uint8_t FadePhase;

namespace {

constexpr std::int16_t FadeStart = 63;
constexpr std::int16_t FadeStep = 2;
constexpr std::int16_t CentreX = 154;
constexpr std::int16_t CentreY = 98;
constexpr std::int16_t FarthestRebirth = 199;

std::int16_t RandomX() { return static_cast<std::int16_t>(Random(100) - 50); }
std::int16_t RandomY() { return static_cast<std::int16_t>(Random(50) - 25); }

// The seed is the hundredths of a second since midnight: 01:02:03.04 gives 372304.
void SeedRandomFromClock() {
    DosTime time = DosGetTime();
    RandomSeed(((time.hour * 60u + time.minute) * 60u + time.second) * 100u + time.hundredths);
}

void FadeEntries(int first, int last) {
    for (int i = first; i <= last; ++i) {
        // The level is 0-63 whenever entries are faded.
        SetFadedDacColor(static_cast<std::uint8_t>(i), WorkingPalette[i],
                         static_cast<std::uint8_t>(FadeLevel));
    }
}

// From 63 the level runs 61, 59 and so on to 1, then -1, which is clamped to 0, so a phase takes
// 32 frames.
void LowerFadeLevel() {
    FadeLevel = static_cast<std::int16_t>(FadeLevel - FadeStep);
    if (FadeLevel < 1) FadeLevel = 0;
}

bool OnScreen(std::int16_t x, std::int16_t y) { return x >= 0 && x <= 319 && y >= 0 && y <= 199; }

void StepStar(Star& star) {
    if (OnScreen(star.screenX, star.screenY))
        PutPixelInRange(static_cast<std::uint16_t>(star.screenX), static_cast<std::uint16_t>(star.screenY), 0,
                        20, StarLastColor);
    // Depth is at least 1 in every star a visit set up; the guard keeps a
    // star that was never set up from dividing by zero.
    std::int16_t depth = star.z > 0 ? star.z : 1;
    // Dividing by depth drives a star outwards as it nears: x 25 at depth 100 gives 64 + 154 =
    // 218. Even x -50 at depth 1 gives -12646, which still fits 16 bits.
    std::int16_t screenX = static_cast<std::int16_t>(star.x * 256 / depth + CentreX);
    std::int16_t screenY = static_cast<std::int16_t>(star.y * 256 / depth + CentreY);
    // Column 319 and line 199 never get a star.
    if (screenX >= 0 && screenX < 319 && screenY >= 0 && screenY < 199)
        PutPixelIfEquals(static_cast<std::uint16_t>(screenX), static_cast<std::uint16_t>(screenY),
                         static_cast<std::uint8_t>(StarLastColor - depth / 2), 0);
    // Kept even when nothing was drawn there; the next frame checks it with OnScreen before
    // erasing.
    star.screenX = screenX;
    star.screenY = screenY;
    star.z = static_cast<std::int16_t>(depth - 1);
    // Depth 1 is the last one projected; at 0 the star starts again far away.
    if (star.z == 0) {
        star.z = FarthestRebirth;
        star.x = RandomX();
        star.y = RandomY();
        if (star.y == 0) star.y = 1;
    }
}

// Moves the selection one cell and takes the move back when that cell holds
// no name, so the selection stays on the names (at (0, 0) when there are none).
void MoveSelection(std::uint8_t key) {
    GridCell before = Selection;
    switch (key) {
        case UpKey:
            if (Selection.row > 0) --Selection.row;
            break;
        case DownKey:
            if (Selection.row < GridRows - 1) ++Selection.row;
            break;
        case LeftKey:
            if (Selection.column > 0) --Selection.column;
            break;
        case RightKey:
            if (Selection.column < GridColumns - 1) ++Selection.column;
            break;
        default:
            return;
    }
    if (CellEntry(Selection.column, Selection.row) > NameCount) Selection = before;
}

// False only for an empty listing, where even cell (0, 0) lies past NameCount.
bool SelectionHoldsName() { return CellEntry(Selection.column, Selection.row) <= NameCount; }

void ViewSelected(const char* mode) {
    ViewMode = TextOf(mode);
    ViewAnsiFile(NameText(NameTable[CellEntry(Selection.column, Selection.row)]), ViewMode);
}

void StartVisit() {
    SetMode13h();
    InitStarField();
    DrawSelectorScreen();
    LastKey = NoCommandKey;
    FadeLevel = FadeStart;
    FadePhase = 1;
    // DrawSelectorScreen has highlighted this cell, so the first key must unhighlight the same
    // one.
    HighlightedCell = Selection;
}

}  // namespace

void InitStarField() {
    for (std::uint16_t i = 1; i <= StarCount; ++i) {
        StarField[i].x = RandomX();
        StarField[i].y = RandomY();
        StarField[i].z = static_cast<std::int16_t>(Random(199) + 2);
    }
    // An x of 0 would hold the star in column 154 throughout its approach.
    for (std::uint16_t i = 1; i <= StarCount; ++i)
        if (StarField[i].x == 0) StarField[i].x = -1;
}

void StepStarField() {
    for (std::uint16_t i = 1; i <= StarCount; ++i) StepStar(StarField[i]);
}

// Fades in two stages of 32 frames each, then does nothing in phase 3. The switch to phase 2 comes
// after that phase's own step, so the backdrop begins one frame later, and it resets the level
// before the final test, which would otherwise end the fade at once.
void StepFadeIn() {
    if (FadePhase == 1 && FadeLevel > 0) {
        LowerFadeLevel();
        FadeEntries(StarFirstColor, 255);
    }
    if (FadePhase == 2 && FadeLevel > 0) {
        LowerFadeLevel();
        FadeEntries(BackdropFirstColor, BackdropLastColor);
    }
    if (FadeLevel == 0 && FadePhase == 1) {
        FadePhase = 2;
        FadeLevel = FadeStart;
    }
    if (FadeLevel == 0 && FadePhase == 2) FadePhase = 3;
}

bool HandleKey(std::uint8_t key) {
    MoveSelection(key);
    // Unhighlighting comes first: when the selection has not moved, both calls touch the same
    // cell, and the reverse order would leave it plain.
    UnhighlightCell(HighlightedCell.column, HighlightedCell.row);
    HighlightCell(Selection.column, Selection.row);
    HighlightedCell = Selection;
    // With no names the selected cell is empty and there is nothing to open.
    if (!SelectionHoldsName()) return false;
    if (key == SpaceKey) {
        ViewSelected("normal");
        return true;
    }
    if (key == EnterKey) {
        ViewSelected("small");
        return true;
    }
    return false;
}

void RunSelector() {
    ScanDirectory();
    // Set once, outside the visit loop, so that a return from the viewer finds the same file
    // selected.
    Selection = {0, 0};
    SeedRandomFromClock();
    for (;;) {
        StartVisit();
        for (;;) {
            // One frame per display refresh, its palette writes in the retrace.
            WaitRetrace();
            StepFadeIn();
            StepStarField();
            if (KeyPressed()) {
                LastKey = ReadKey();
                // A viewed file ends the visit, and the outer loop then rebuilds the screen from
                // the mode set on.
                if (HandleKey(LastKey)) break;
            }
            if (LastKey == EscKey) return;
        }
    }
}
