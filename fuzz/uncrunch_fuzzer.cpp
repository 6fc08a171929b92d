// UncrunchScreen with arbitrary data and lengths. The data ends exactly at a
// page the process may not touch, so a read past the length faults; the
// 4000-byte screen sits inside a larger area of canary bytes and ends at such
// a page too, so any write outside the 80 x 25 cells is caught.
//
// Input: two bytes, then the data. The first byte picks the length: the
// whole data, or the data cut at the second byte's share of it (a final run
// opcode then lacks its operands); a third choice is length 0.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "program/shell/uncrunch.h"

namespace {

constexpr std::size_t ScreenBytes = 4000;
constexpr std::uint8_t Canary = 0xA5;
constexpr std::size_t CanaryBytes = 4096;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// count usable bytes whose end touches an inaccessible page.
struct GuardedBlock {
    explicit GuardedBlock(std::size_t count) {
        std::size_t page = PageSize();
        usable = (count + page - 1) / page * page;
        if (usable == 0) usable = page;
        base = static_cast<std::uint8_t*>(
            mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED) std::abort();
        if (mprotect(base + usable, page, PROT_NONE) != 0) std::abort();
        end = base + usable;
    }
    ~GuardedBlock() { munmap(base, usable + PageSize()); }
    std::uint8_t* base;
    std::uint8_t* end;
    std::size_t usable;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65537) return -1;
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::uint8_t share = size > 1 ? data[1] : 0;
    const std::uint8_t* payload = size > 2 ? data + 2 : data;
    std::size_t available = size > 2 ? size - 2 : 0;
    std::size_t length = available;
    switch (choice % 3) {
        case 0:
            break;
        case 1:
            length = available * share / 255;
            break;
        case 2:
            length = 0;
            break;
    }

    GuardedBlock source(length);
    std::uint8_t* start = source.end - length;
    std::memcpy(start, payload, length);
    // The bytes before the data are there but are not the decoder's either.
    std::memset(source.base, 0, static_cast<std::size_t>(start - source.base));

    GuardedBlock screen(CanaryBytes + ScreenBytes);
    std::memset(screen.base, Canary, screen.usable);
    std::uint8_t* destination = screen.end - ScreenBytes;
    // A pattern on the screen shows whether a length of 0 writes anything.
    for (std::size_t i = 0; i < ScreenBytes; ++i) destination[i] = static_cast<std::uint8_t>(i * 7 + 3);

    UncrunchScreen(start, destination, static_cast<std::uint16_t>(length));

    for (std::uint8_t* p = screen.base; p < destination; ++p)
        FUZZ_CHECK(*p == Canary, "wrote %td bytes before the screen", destination - p);
    if (length == 0) {
        for (std::size_t i = 0; i < ScreenBytes; ++i)
            FUZZ_CHECK(destination[i] == static_cast<std::uint8_t>(i * 7 + 3), "length 0 changed byte %zu",
                       i);
    }
    // The data itself is read, never written.
    FUZZ_CHECK(std::memcmp(start, payload, length) == 0, "the decoder changed its source");
    return 0;
}
