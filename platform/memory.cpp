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

// The count bytes from segment:offset when they lie in one piece of memory
// without the offset wrapping; nullptr otherwise, as where no memory answers.
std::uint8_t* BytesAt(std::uint16_t segment, std::uint16_t offset, std::uint32_t count) {
    if (offset + count > 0x10000u) return nullptr;
    Machine& m = CurrentMachine();
    std::uint32_t address = 16u * segment + offset;
    if (address + count <= ConventionalBytes) return m.dos.memory + address;
    if (address >= TextScreenStart && address + count <= TextScreenEnd)
        return m.console.textScreen + (address - TextScreenStart);
    return nullptr;
}

std::uint8_t* ByteAt(std::uint16_t segment, std::uint16_t offset) { return BytesAt(segment, offset, 1); }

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
    if (count == 0) return;
    if (const std::uint8_t* range = BytesAt(segment, offset, count)) {
        std::memcpy(bytes, range, count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        bytes[i] = MemoryRead(segment, static_cast<std::uint16_t>(offset + i));
}

void MemoryWriteBytes(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                      std::uint16_t count) {
    if (count == 0) return;
    if (std::uint8_t* range = BytesAt(segment, offset, count)) {
        std::memcpy(range, bytes, count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        MemoryWrite(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
}
