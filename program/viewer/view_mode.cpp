/*
 * Defines the shared mode text that RenderCell tests for each cell.
 */
#include "program/viewer/view_mode.h"

Text ViewMode;
