#include "program/vga/working_palette.h"

PaletteRow WorkingPalette[256];
