/*
 * Defines the one global array of 256 working palette rows.
 */
#include "vga/working_palette.h"

PaletteRow WorkingPalette[256];
