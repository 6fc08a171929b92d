// The few instructions of real mode that C++ cannot express: port I/O,
// memory through a segment register, and software interrupts. The compiled
// code keeps DS = ES = SS at the program's data segment; FS is loaded for
// each access to memory elsewhere, so that nothing depends on what an
// interrupt handler leaves in it.
#pragma once

#include <cstdint>

struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    bool carry = false;  // flags on return
    bool zero = false;
};

// INT number with the registers in and out. BP, SI and DI are taken as lost:
// not every BIOS preserves them.
template <std::uint8_t Number>
inline void Interrupt(Registers& r) {
    asm volatile(
        "pushl %%ebp\n\t"
        "int %[number]\n\t"
        "popl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(r.carry), "=@ccz"(r.zero)
        : [number] "i"(Number)
        : "esi", "edi", "memory");
}

// The offset of an object of the program's own within the data segment.
template <typename T>
inline std::uint16_t DataOffset(T* object) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
}

inline void OutByte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void OutWord(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t InByte(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline std::uint8_t FarRead(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movb %%fs:(%%bx), %b0"
        : "=q"(value)
        : "r"(segment), "b"(offset)
        : "memory");
    return value;
}

inline void FarWrite(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    asm volatile(
        "movw %w0, %%fs\n\t"
        "movb %b2, %%fs:(%%bx)"
        :
        : "r"(segment), "b"(offset), "q"(value)
        : "memory");
}

// 16-bit address size: an offset that passes FFFFh goes on at 0 in the same
// segment, as a range at segment:offset does.
inline void FarCopyIn(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                      std::uint16_t count) {
    std::uint16_t source = DataOffset(bytes);
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "rep movsb (%%si), %%es:(%%di)\n\t"
        "popw %%es"
        : "+S"(source), "+D"(offset), "+c"(count)
        : "r"(segment)
        : "memory");
}

inline void FarCopyOut(std::uint16_t segment, std::uint16_t offset, std::uint8_t* bytes,
                       std::uint16_t count) {
    std::uint16_t destination = DataOffset(bytes);
    asm volatile(
        "movw %w3, %%fs\n\t"
        "rep movsb %%fs:(%%si), %%es:(%%di)"
        : "+S"(offset), "+D"(destination), "+c"(count)
        : "r"(segment)
        : "memory");
}

inline std::uint16_t CodeSegment() {
    std::uint16_t segment;
    asm("movw %%cs, %w0" : "=r"(segment));
    return segment;
}
