// The platform services that need neither DOS nor the BIOS: the random
// numbers and the display close hook; and what crt0 hands over.
#include "hosts/dos/dos_host.h"
#include "platform/pc.h"

std::uint16_t DosPspSegment;
std::uint8_t DosCommandTail[128];

// ---- random numbers -----------------------------------------------------------

namespace {

std::uint32_t RandomState = 1;

// xorshift32: every state but 0 leads on through all 2^32 - 1 others.
std::uint32_t NextRandom() {
    std::uint32_t x = RandomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    RandomState = x;
    return x;
}

}  // namespace

void RandomSeed(std::uint32_t seed) {
    RandomState = seed ^ 0x9E3779B9u;
    if (RandomState == 0) RandomState = 1;
}

std::uint16_t Random(std::uint16_t n) {
    if (n == 0) return 0;
    // Rejection keeps every result equally likely.
    std::uint32_t limit = 0xFFFFFFFFu - (0xFFFFFFFFu % n + 1) % n;
    for (;;) {
        std::uint32_t r = NextRandom();
        if (r <= limit) return static_cast<std::uint16_t>(r % n);
    }
}

// ---- host hooks -----------------------------------------------------------------

// DOS has no display window that the user could close.
void SetDisplayCloseHandler(void (*)()) {}

// Nothing on a PC keeps a record of the view or of what the viewer draws:
// those hooks are empty inline functions in the DOS build (pc.h).
