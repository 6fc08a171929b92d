// Records the port writes a piece of the program makes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine.h"

struct PortLog {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;

    void Attach(Machine& m) {
        m.portWriteContext = this;
        m.portWriteObserver = [](void* context, std::uint16_t port, std::uint8_t value) {
            static_cast<PortLog*>(context)->writes.emplace_back(port, value);
        };
    }
    void Detach(Machine& m) { m.portWriteObserver = nullptr; }
};
