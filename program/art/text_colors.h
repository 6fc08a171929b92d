// Target DAC colours of the sixteen text colours while a file is viewed.
#pragma once

#include "program/vga/dac_color.h"

// Entry i (1-15) is the target of DAC entry i; components 0-63. Entry 0 is
// black and unused: DAC entry 0 stays black throughout a view.
extern const DacColor TextColorTable[16];
