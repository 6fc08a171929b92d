// A call made in a child process of its own, for a library that can crash
// on hostile bytes (libansilove 1.3.1 reads through a null pointer for an
// XBin that asks for 512 characters without bringing a font; its own
// command crashes on it too): a crash, or a call that runs past its time,
// costs that one file its picture, and whatever the library leaks goes with
// the child. The child holds a copy of this process's memory, so the call
// reads the caller's data as it is; only its answer comes back, through a
// pipe. Such a call costs a fork: well under a millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct IsolatedAnswer {
    std::vector<std::uint8_t> bytes;
    std::string reason;  // why there are no bytes; empty when there are
};

// Runs call in a child and returns its answer; a reason when the child
// crashed, ended without answering, or ran past timeout (it is then
// killed). what names the work in those reasons ("libansilove").
IsolatedAnswer CallIsolated(const std::function<IsolatedAnswer()>& call, const char* what,
                            std::chrono::milliseconds timeout);
