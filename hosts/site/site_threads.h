// The threads of the site's own work on the main process (its pages, their
// files, the manifest), beside the batch's worker processes, which are done
// by then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// How many: one a core, at most eight.
inline unsigned SiteThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Runs work(share, first, end) for items first to end - 1 of count items cut
// into shares of one size, each share on a thread of its own (share 0 on
// this one), and returns when all are done.
template <class Work>
void RunInShares(std::size_t count, unsigned shares, const Work& work) {
    std::size_t size = (count + shares - 1) / shares;
    auto run = [&](unsigned share) {
        std::size_t first = std::min(count, share * size);
        work(share, first, std::min(count, first + size));
    };
    std::vector<std::thread> running;
    for (unsigned share = 1; share < shares; ++share) running.emplace_back(run, share);
    run(0);
    for (std::thread& thread : running) thread.join();
}
