// The model's memory as the program reaches it by segment and offset: the
// 640 KB of conventional memory and the text screen's 32 KB at B800h. The
// video window at A000h is reached through VideoWrite and VideoRead; at any
// other address no memory answers: reads give FFh and writes are lost.
#include <cstring>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

constexpr std::uint32_t TextScreenStart = 0xB8000;
constexpr std::uint32_t TextScreenEnd = TextScreenStart + sizeof(ConsoleState::textScreen);

std::uint8_t* ByteAt(std::uint16_t segment, std::uint16_t offset) {
    Machine& m = CurrentMachine();
    std::uint32_t address = 16u * segment + offset;
    if (address < ConventionalBytes) return m.dos.memory + address;
    if (address >= TextScreenStart && address < TextScreenEnd)
        return m.console.textScreen + (address - TextScreenStart);
    return nullptr;
}

// The count bytes from segment:offset when they lie in one piece of memory
// without the offset wrapping; nullptr otherwise.
std::uint8_t* RangeAt(std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
    if (count == 0 || offset + count > 0x10000u) return nullptr;
    std::uint8_t* first = ByteAt(segment, offset);
    std::uint8_t* last = ByteAt(segment, static_cast<std::uint16_t>(offset + count - 1));
    if (first == nullptr || last != first + (count - 1)) return nullptr;
    return first;
}

}  // namespace

std::uint8_t MemoryRead(std::uint16_t segment, std::uint16_t offset) {
    const std::uint8_t* byte = ByteAt(segment, offset);
    return byte != nullptr ? *byte : 0xFF;
}

void MemoryWrite(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    std::uint8_t* byte = ByteAt(segment, offset);
    if (byte != nullptr) *byte = value;
}

void MemoryReadBytes(std::uint16_t segment, std::uint16_t offset, std::uint8_t* bytes, std::uint16_t count) {
    if (const std::uint8_t* range = RangeAt(segment, offset, count)) {
        std::memcpy(bytes, range, count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        bytes[i] = MemoryRead(segment, static_cast<std::uint16_t>(offset + i));
}

void MemoryWriteBytes(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                      std::uint16_t count) {
    if (std::uint8_t* range = RangeAt(segment, offset, count)) {
        std::memcpy(range, bytes, count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        MemoryWrite(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
}
