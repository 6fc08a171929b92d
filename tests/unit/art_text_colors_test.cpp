/*
 * Compares the red, green and blue of all 16 text colours with the values that the shared test
 * helper computes for the same index.
 */
#include <gtest/gtest.h>

#include "program/art/text_colors.h"
#include "tests/support/text_colors.h"

namespace {

TEST(TextColorTable, FollowsTheTextColourOrderOnItsLevels) {
    for (int i = 0; i <= 15; ++i) {
        const DacColor expected = ExpectedTextColor(i);
        EXPECT_EQ(TextColorTable[i].red, expected.red) << "entry " << i;
        EXPECT_EQ(TextColorTable[i].green, expected.green) << "entry " << i;
        EXPECT_EQ(TextColorTable[i].blue, expected.blue) << "entry " << i;
    }
}

}  // namespace
