// The one rule for hidden names, as every drive and tool applies it: a name
// whose last part starts with ".".
#include "platform/hidden_name.h"

#include <gtest/gtest.h>

namespace {

TEST(HiddenName, IsANameWhoseLastPartStartsWithADot) {
    struct Case {
        const char* name;
        bool hidden;
    };
    const Case cases[] = {
        {".X", true}, {"SUB/.X", true}, {"__MACOSX/._X", true}, {".", true},
        {"..", true}, {"../X", false},  {"X", false},           {"A.B", false},
        {"", false},  {"SUB/", false},  {".SUB/X", false},      {"A/B/.C", true},
    };
    for (const Case& c : cases) EXPECT_EQ(NameIsHidden(c.name), c.hidden) << c.name;
}

}  // namespace
