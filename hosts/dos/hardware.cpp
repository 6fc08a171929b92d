// The PC's hardware and BIOS as the program's calls reach them: ports, the
// video window at A000h, memory by segment and offset, the video BIOS and
// the keyboard BIOS.
#include "hosts/dos/dos_host.h"
#include "hosts/dos/real_mode.h"
#include "platform/pc.h"
#include "platform/ports.h"

namespace {

constexpr std::uint16_t VideoSegment = 0xA000;
constexpr std::uint8_t KeyboardLine = 0x02;  // IRQ 1 in the mask register
constexpr std::uint8_t KeyboardVector = 0x09;
constexpr std::uint8_t ExtendedKeyPrefix = 0xE0;

// The last code port 60h gave that was not a prefix, since the program last
// masked the keyboard's interrupt to read the port itself.
std::uint8_t LastKeyboardCode;

struct FarPointer {
    std::uint16_t offset;
    std::uint16_t segment;
};

FarPointer GetVector(std::uint8_t number) {
    FarPointer vector;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %w1\n\t"
        "popw %%es"
        : "=b"(vector.offset), "=r"(vector.segment)
        : "a"(static_cast<std::uint16_t>(0x3500 | number))
        : "cc", "memory");
    return vector;
}

void SetVector(std::uint8_t number, FarPointer vector) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w1, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<std::uint16_t>(0x2500 | number)), "r"(vector.segment), "d"(vector.offset)
        : "cc", "memory");
}

// While IRQ 1 was masked the program read port 60h itself, and the code it
// read last may still stand as a pending request at the interrupt
// controller (DOSBox keeps it; a real controller does for a code that came
// after the last read). Unmasked, the BIOS handler would take that code as a
// key and hand it to the program's next reader: the key that ended a view
// would then act again in the selector. So for the moment of the unmask the
// waiting code goes to a handler that acknowledges it and keeps nothing,
// which is what the model's BIOS does with codes that waited.
void UnmaskKeyboardDroppingWaitingCode(std::uint8_t mask) {
    FarPointer system = GetVector(KeyboardVector);
    SetVector(
        KeyboardVector,
        {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&DosDropKeyboardCode)), CodeSegment()});
    OutByte(InterruptMaskPort, mask);
    // A pending request is taken within an instruction or two; these reads
    // of the mask register give it some microseconds of bus time.
    for (int i = 0; i < 8; ++i) InByte(InterruptMaskPort);
    SetVector(KeyboardVector, system);
}

}  // namespace

// ---- ports ----------------------------------------------------------------

void PortOut(std::uint16_t port, std::uint8_t value) {
    if (port == InterruptMaskPort && (value & KeyboardLine) != 0) LastKeyboardCode = 0;
    if (port == InterruptMaskPort && (value & KeyboardLine) == 0 &&
        (InByte(InterruptMaskPort) & KeyboardLine) != 0) {
        UnmaskKeyboardDroppingWaitingCode(value);
        return;
    }
    OutByte(port, value);
}

void PortOutWord(std::uint16_t port, std::uint16_t value) { OutWord(port, value); }

// A grey key (the arrows beside the keypad, among others) sends E0h before
// each of its codes, and a held one repeats both. The program reads port 60h
// once a frame and acts on the code it finds, so the prefix would stand in
// for the key in every frame it is read, where the model has no prefix at
// all: read here, a prefix gives the key's code that came before it.
std::uint8_t PortIn(std::uint16_t port) {
    std::uint8_t value = InByte(port);
    if (port != KeyboardDataPort) return value;
    if (value == ExtendedKeyPrefix) return LastKeyboardCode;
    LastKeyboardCode = value;
    return value;
}

// ---- memory -----------------------------------------------------------------

void VideoWrite(std::uint16_t offset, std::uint8_t value) { FarWrite(VideoSegment, offset, value); }

std::uint8_t VideoRead(std::uint16_t offset) { return FarRead(VideoSegment, offset); }

std::uint8_t MemoryRead(std::uint16_t segment, std::uint16_t offset) { return FarRead(segment, offset); }

void MemoryWrite(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    FarWrite(segment, offset, value);
}

void MemoryReadBytes(std::uint16_t segment, std::uint16_t offset, std::uint8_t* bytes, std::uint16_t count) {
    FarCopyOut(segment, offset, bytes, count);
}

void MemoryWriteBytes(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                      std::uint16_t count) {
    FarCopyIn(segment, offset, bytes, count);
}

// ---- video BIOS ---------------------------------------------------------------

void BiosSetVideoMode(std::uint8_t mode) {
    Registers r;
    r.ax = mode;
    Interrupt<0x10>(r);
}

DisplayCombination BiosReadDisplayCombination() {
    Registers r;
    r.ax = 0x1A00;
    Interrupt<0x10>(r);
    return {static_cast<std::uint8_t>(r.ax & 0xFF), static_cast<std::uint8_t>(r.bx & 0xFF)};
}

// ---- keyboard BIOS --------------------------------------------------------------

namespace {

bool HasPendingScan;
std::uint8_t PendingScan;

}  // namespace

bool KeyPressed() {
    if (HasPendingScan) return true;
    Registers r;
    r.ax = 0x0100;
    Interrupt<0x16>(r);
    return !r.zero;
}

std::uint8_t ReadKey() {
    if (HasPendingScan) {
        HasPendingScan = false;
        return PendingScan;
    }
    Registers r;
    r.ax = 0x0000;
    Interrupt<0x16>(r);
    std::uint8_t character = static_cast<std::uint8_t>(r.ax & 0xFF);
    if (character == 0) {
        PendingScan = static_cast<std::uint8_t>(r.ax >> 8);
        HasPendingScan = true;
    }
    return character;
}
