// Records the port writes a piece of the program makes (through the unit
// tests' build of the port bus, which records them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine.h"

struct PortLog {
    std::vector<std::uint32_t> buffer = std::vector<std::uint32_t>(1 << 22);
    PortWriteLog log{buffer.data(), buffer.size(), 0};
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;

    void Attach(Machine& m) {
        log.count = 0;
        m.portWriteLog = &log;
    }
    // Stops recording and keeps what was recorded in writes.
    void Detach(Machine& m) {
        m.portWriteLog = nullptr;
        Collect();
    }
    // The writes so far, as (port, value); fails the test when the buffer
    // was too small to hold them all.
    void Collect() {
        writes.clear();
        if (log.count > log.capacity) {
            ADD_FAILURE() << log.count << " port writes, more than the log holds";
            return;
        }
        for (std::size_t i = 0; i < log.count; ++i)
            writes.emplace_back(static_cast<std::uint16_t>(log.entries[i] >> 8),
                                static_cast<std::uint8_t>(log.entries[i] & 0xFF));
    }
};
