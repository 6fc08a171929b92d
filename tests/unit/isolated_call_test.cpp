// Calls made in a child process: the answer comes back whole, and a crash,
// an early end or a call past its time gives a reason instead.
#include "hosts/kinds/isolated_call.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(IsolatedCall, AnswersComeBackWhole) {
    std::vector<std::uint8_t> large(5'000'000);
    // Multiplication binds before the shift, so byte 100 is 3100 >> 4 = 193. Neighbours differ by
    // 1 or 2, so a byte lost or moved on the way breaks the comparison.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31 >> 4);
    IsolatedAnswer bytes = CallIsolated([&] { return IsolatedAnswer{large, ""}; }, "the test", 60s);
    EXPECT_EQ(bytes.reason, "");
    EXPECT_TRUE(bytes.bytes == large);
    // No bytes and no reason is still a complete answer, and must not be taken for a child that
    // ended early.
    IsolatedAnswer empty = CallIsolated([] { return IsolatedAnswer{}; }, "the test", 60s);
    EXPECT_EQ(empty.reason, "");
    EXPECT_TRUE(empty.bytes.empty());
    IsolatedAnswer refusal = CallIsolated(
        [] {
            return IsolatedAnswer{{}, "no such thing"};
        },
        "the test", 60s);
    EXPECT_EQ(refusal.reason, "no such thing");
}

TEST(IsolatedCall, ACrashAnEarlyEndOrTooLongACallGivesAReason) {
    IsolatedAnswer crash = CallIsolated(
        [] {
            // abort raises SIGABRT, the 6 in the reason. The return after it is never reached and
            // only gives the lambda its type.
            std::abort();
            return IsolatedAnswer{};
        },
        "the test", 60s);
    EXPECT_EQ(crash.reason, "the test crashed on it (signal 6)");
    IsolatedAnswer early = CallIsolated(
        [] {
            _exit(3);
            return IsolatedAnswer{};
        },
        "the test", 60s);
    EXPECT_EQ(early.reason, "the test ended without an answer (exit 3)");
    IsolatedAnswer stuck = CallIsolated(
        [] {
            // The sleep far outlasts the 300 ms limit, so the byte 1 must not turn up in the
            // answer.
            std::this_thread::sleep_for(60s);
            return IsolatedAnswer{{1}, ""};
        },
        "the test", 300ms);
    EXPECT_EQ(stuck.reason, "the test took longer than 300 ms");
    EXPECT_TRUE(stuck.bytes.empty());
    // With WNOHANG, waitpid gives 0 for a child still running and a pid for one ended but not
    // reaped. Only -1 with ECHILD shows that none is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
