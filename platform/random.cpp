// The random number generator the program seeds once from the time of day.
#include "platform/machine.h"
#include "platform/pc.h"

void RandomSeed(std::uint32_t seed) { CurrentMachine().random.state = 0x9E3779B97F4A7C15ull ^ seed; }

std::uint16_t Random(std::uint16_t n) {
    if (n == 0) return 0;
    std::uint64_t& s = CurrentMachine().random.state;
    // splitmix64 steps; rejection keeps every result equally likely.
    std::uint32_t limit = 0xFFFFFFFFu - (0xFFFFFFFFu % n + 1) % n;
    for (;;) {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::uint32_t r = static_cast<std::uint32_t>(z >> 32);
        if (r <= limit) return static_cast<std::uint16_t>(r % n);
    }
}
