/*
 * Defines the one global view mode, held as a Text.
 */
#include "viewer/view_mode.h"

Text ViewMode;
