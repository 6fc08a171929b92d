/*
 * Checks when TerminalWantsColor allows colour by handing it a pseudo-terminal's descriptor or a
 * pipe's under different settings of NO_COLOR. Each case changes the variable through a scoped
 * NoColorSetting, which has to outlive the call under test because the environment belongs to the
 * whole process.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "hosts/terminal/terminal.h"

namespace {

// Sets or removes NO_COLOR for the life of the object, then puts back what was there.
class NoColorSetting {
public:
    explicit NoColorSetting(std::optional<std::string> value) {
        const char* old = std::getenv("NO_COLOR");
        // Copied into a string because the setenv or unsetenv below may invalidate the text getenv
        // points to.
        if (old != nullptr) saved_ = old;
        if (value)
            setenv("NO_COLOR", value->c_str(), 1);
        else
            unsetenv("NO_COLOR");
    }
    ~NoColorSetting() {
        if (saved_)
            setenv("NO_COLOR", saved_->c_str(), 1);
        else
            unsetenv("NO_COLOR");
    }

private:
    std::optional<std::string> saved_;
};

TEST(TerminalColor, ColoursOnlyOnATerminalAndNeverWithANonEmptyNoColor) {
    int terminal = -1;
    int follower = -1;
    ASSERT_EQ(openpty(&terminal, &follower, nullptr, nullptr, nullptr), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    struct Case {
        std::optional<std::string> noColor;
        bool onTerminal;
        bool colour;
    };
    // An empty NO_COLOR counts as unset, while "0" turns colour off just as "1" does: being
    // non-empty decides, not the value.
    const Case cases[] = {
        {std::nullopt, true, true},      {std::string(""), true, true}, {std::string("1"), true, false},
        {std::string("0"), true, false}, {std::nullopt, false, false},  {std::string("1"), false, false},
    };
    for (const Case& c : cases) {
        NoColorSetting setting(c.noColor);
        int fd = c.onTerminal ? follower : pipeEnds[1];
        EXPECT_EQ(TerminalWantsColor(fd), c.colour)
            << "NO_COLOR " << (c.noColor ? "\"" + *c.noColor + "\"" : "unset")
            << (c.onTerminal ? ", a terminal" : ", a pipe");
    }
    close(terminal);
    close(follower);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

}  // namespace
