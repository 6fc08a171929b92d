// Finding the display: the display server the user's session names, and
// what was looked at when there is none.
#pragma once

// Looks for a display server the way the user's session names one (before
// SDL's video starts); without a Wayland socket only X11 is tried.
bool DisplayServerNamed();
// Whether SDL's video driver draws where the user can see it.
bool VisibleDisplayDriver();
// Tells on standard error what the search for a display looked at.
void ReportNoDisplay();
