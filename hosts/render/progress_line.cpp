/*
 * Keeps one status line on standard error current by rewriting it in place: Draw goes back to the
 * line's start, prints the counts and erases what a longer earlier text left behind. Clear wipes
 * the line only while a drawn one is still standing. Times come from the monotonic clock, so
 * setting the wall clock does not upset the rate.
 */
#include "hosts/render/progress_line.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

double SecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) != 0), start_(SecondsNow()) {}

void ProgressLine::Draw(const Progress& progress) {
    if (!terminal_) return;
    double now = SecondsNow();
    if (now - lastDraw_ < 0.1) return;
    lastDraw_ = now;
    // The floor keeps the division below finite when the clock has not moved since the start.
    double elapsed = std::max(now - start_, 1e-3);
    double rate = static_cast<double>(progress.done) / elapsed;
    std::size_t left = progress.total > progress.done ? progress.total - progress.done : 0;
    // Adding 0.5 rounds: 30 left at 4 a second is 7.5, shown as 8 s.
    std::string timeLeft = rate > 0 && progress.totalKnown
                               ? std::to_string(static_cast<long>(left / rate + 0.5)) + " s left"
                               : "";
    char line[200];
    std::snprintf(line, sizeof line, "\r%zu/%zu%s files  %.0f/s  %s  %zu failed\x1b[K", progress.done,
                  progress.total, progress.totalKnown ? "" : "+", rate, timeLeft.c_str(), progress.failed);
    std::fputs(line, stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
