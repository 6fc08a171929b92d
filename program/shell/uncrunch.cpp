/*
 * Walks the crunched bytes once, carrying a current attribute and a write position. Single
 * characters and runs alike go through one lambda, which holds the only bounds check on the
 * screen.
 */
#include "program/shell/uncrunch.h"

namespace {

constexpr std::uint32_t kScreenBytes = 80 * 25 * 2;
constexpr std::uint32_t kRowBytes = 80 * 2;

}  // namespace

void UncrunchScreen(const std::uint8_t* source, std::uint8_t* destination, std::uint16_t length) {
    std::uint8_t attribute = 0;
    // Byte offsets from `destination`; 32 bits wide so that even data full of
    // long runs or row breaks cannot wrap back onto the screen.
    std::uint32_t lineStart = 0;
    std::uint32_t position = 0;
    std::uint32_t next = 0;

    auto place = [&](std::uint8_t character, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (position < kScreenBytes) {
                destination[position] = character;
                destination[position + 1] = attribute;
            }
            // Moves on even when the cell was dropped, so later cells keep their place.
            position += 2;
        }
    };

    while (next < length) {
        const std::uint8_t byte = source[next++];
        if (byte <= 15) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | byte);
        } else if (byte <= 23) {
            // 0x8F keeps blink and foreground: byte 20 on attribute 0x07 gives 0x47.
            attribute = static_cast<std::uint8_t>((attribute & 0x8F) | ((byte - 16) << 4));
        } else if (byte == 24) {
            // Counts from the line's start, not the write position: after 100 cells on row 0 it
            // still goes to offset 160.
            lineStart += kRowBytes;
            position = lineStart;
        } else if (byte == 25) {
            if (next >= length) return;
            place(32, source[next++] + 1u);
        } else if (byte == 26) {
            // next never exceeds length here, so the subtraction cannot wrap.
            if (length - next < 2) return;
            const std::uint32_t count = source[next] + 1u;
            const std::uint8_t character = source[next + 1];
            next += 2;
            place(character, count);
        } else if (byte == 27) {
            attribute ^= 0x80;
        } else if (byte <= 31) {
            // 28-31 carry no meaning in this format.
        } else {
            place(byte, 1);
        }
    }
}
