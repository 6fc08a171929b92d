#include <gtest/gtest.h>

#include "program/art/text_colors.h"

namespace {

// Colour i in the PC text order: bit 0 blue, bit 1 green, bit 2 red, bit 3
// bright. Normal colours use level 41, bright ones 63 on a floor of 20, and
// brown (6) has its green at 20.
TEST(TextColorTable, FollowsTheTextColourOrderOnItsLevels) {
    for (int i = 1; i <= 15; ++i) {
        const bool bright = i >= 8;
        auto level = [&](int bit) { return (i & bit) ? (bright ? 63 : 41) : (bright ? 20 : 0); };
        int red = level(4), green = level(2), blue = level(1);
        if (i == 6) green = 20;
        if (i == 8) red = green = blue = 20;
        EXPECT_EQ(TextColorTable[i].red, red) << "entry " << i;
        EXPECT_EQ(TextColorTable[i].green, green) << "entry " << i;
        EXPECT_EQ(TextColorTable[i].blue, blue) << "entry " << i;
    }
    EXPECT_EQ(TextColorTable[0].red + TextColorTable[0].green + TextColorTable[0].blue, 0);
}

}  // namespace
