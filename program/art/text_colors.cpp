#include "program/art/text_colors.h"

// The usual text order (blue, green, cyan, red, magenta, brown, grey, then the
// bright forms), on the levels 41, 20 and 63.
const DacColor TextColorTable[16] = {
    {0, 0, 0},     // 0  black (unused)
    {0, 0, 41},    // 1  blue
    {0, 41, 0},    // 2  green
    {0, 41, 41},   // 3  cyan
    {41, 0, 0},    // 4  red
    {41, 0, 41},   // 5  magenta
    {41, 20, 0},   // 6  brown
    {41, 41, 41},  // 7  light grey
    {20, 20, 20},  // 8  dark grey
    {20, 20, 63},  // 9  light blue
    {20, 63, 20},  // 10 light green
    {20, 63, 63},  // 11 light cyan
    {63, 20, 20},  // 12 light red
    {63, 20, 63},  // 13 light magenta
    {63, 63, 20},  // 14 yellow
    {63, 63, 63},  // 15 white
};
