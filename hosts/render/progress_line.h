// The batch's progress on a terminal: one line on standard error (pictures
// done of those known, pictures a second, time left, failures so far),
// redrawn at most ten times a second, cleared before any other line is
// written and at the end. Nothing when standard error is no terminal.
#pragma once

#include <cstddef>

struct Progress {
    std::size_t done = 0;
    std::size_t total = 0;  // known so far
    std::size_t failed = 0;
    bool totalKnown = true;  // false while packs remain to be listed
};

class ProgressLine {
public:
    ProgressLine();
    // Draws the line unless it was drawn less than 0.1 s ago.
    void Draw(const Progress& progress);
    void Clear();

private:
    bool terminal_ = false;
    bool shown_ = false;
    double start_ = 0;
    double lastDraw_ = 0;
};

// Seconds on the monotonic clock.
double SecondsNow();
