// The view mode of the next view: exactly "small" gives one pixel per cell,
// any other text 4 x 4 cells. Set just before ViewAnsiFile.
#pragma once

#include "platform/text.h"

extern Text ViewMode;

inline bool IsSmallView(const Text& mode) { return TextEquals(mode, "small"); }
