// The keyboard side of the PC: the keyboard with its typematic repeat, the
// keyboard controller's data port 60h, the interrupt controller's mask
// register (port 21h, bit 1 masks IRQ 1) and the BIOS keyboard buffer that
// the IRQ 1 handler fills (interrupt 16h reads it).
#include <cstdint>

#include "platform/model.h"
#include "platform/pc.h"

namespace {

constexpr std::uint8_t Irq1Masked = 0x02;
constexpr std::uint64_t TypematicDelayNs = 500000000;
constexpr std::uint64_t TypematicPeriodNs = 91743119;  // 10.9 per second

void PushBiosKey(KeyboardState& k, std::uint8_t scan, std::uint8_t character) {
    if (k.picMask & Irq1Masked) return;  // IRQ 1 masked: the BIOS never sees it
    std::uint8_t next = static_cast<std::uint8_t>((k.tail + 1) % BiosBufferSize);
    if (next == k.head) return;  // buffer full: the BIOS drops the key
    k.buffer[k.tail] = static_cast<std::uint16_t>(scan << 8 | character);
    k.tail = next;
}

// A scan code from the keyboard reaches port 60h at once when the BIOS
// handler takes each code as it comes; with IRQ 1 masked it waits behind the
// code still unread in the controller, as the keyboard's own buffer holds it.
void DeliverScanCode(KeyboardState& k, std::uint8_t code) {
    ++k.events;
    if ((k.picMask & Irq1Masked) == 0 || !k.outputFull) {
        k.port60 = code;
        k.outputFull = (k.picMask & Irq1Masked) != 0;
        return;
    }
    if (k.queueCount < KeyboardQueueSize) k.queue[k.queueCount++] = code;
}

void KeyDown(Machine& m, std::uint8_t scanCode, std::uint8_t character) {
    KeyboardState& k = m.keyboard;
    DeliverScanCode(k, scanCode);
    PushBiosKey(k, scanCode, character);
    k.heldScan = scanCode;
    k.heldChar = character;
    k.nextRepeatNs = m.clock.nowNs + TypematicDelayNs;
}

void KeyUp(Machine& m, std::uint8_t scanCode) {
    KeyboardState& k = m.keyboard;
    DeliverScanCode(k, static_cast<std::uint8_t>(scanCode | 0x80));
    if (k.heldScan == scanCode) k.heldScan = 0;
}

}  // namespace

void ApplyInput(Machine& m, const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::KeyDown:
            KeyDown(m, event.scanCode, event.character);
            break;
        case InputEvent::Kind::KeyUp:
            KeyUp(m, event.scanCode);
            break;
        case InputEvent::Kind::Close:
            m.closeRequested = true;
            break;
    }
}

bool KeyboardInterruptMasked(const Machine& m) { return (m.keyboard.picMask & Irq1Masked) != 0; }

void DeliverRepeats(Machine& m) {
    KeyboardState& k = m.keyboard;
    while (k.heldScan != 0 && k.nextRepeatNs <= m.clock.nowNs) {
        DeliverScanCode(k, k.heldScan);
        PushBiosKey(k, k.heldScan, k.heldChar);
        k.nextRepeatNs += TypematicPeriodNs;
    }
}

std::uint8_t ReadKeyboardPort(KeyboardState& k) {
    std::uint8_t value = k.port60;
    k.outputFull = false;
    if (k.queueCount > 0) {
        k.port60 = k.queue[0];
        k.outputFull = true;
        --k.queueCount;
        for (int i = 0; i < k.queueCount; ++i) k.queue[i] = k.queue[i + 1];
    }
    return value;
}

void WriteInterruptMask(KeyboardState& k, std::uint8_t value) {
    k.picMask = value;
    if ((value & Irq1Masked) != 0) return;
    // Unmasked: the codes that waited pass through the BIOS handler, which
    // keeps none of them (they arrived while keys were not its business).
    if (k.queueCount > 0) k.port60 = k.queue[k.queueCount - 1];
    k.queueCount = 0;
    k.outputFull = false;
}

// ---- keyboard BIOS (interrupt 16h) -------------------------------------------

bool KeyPressed() {
    Machine& m = CurrentMachine();
    CheckTimeLimit(m);
    CatchUpWithHost(m);
    DeliverRepeats(m);
    KeyboardState& k = m.keyboard;
    bool waiting = k.head != k.tail || k.hasPendingScan;
    IdleIfPollingAgain(m, waiting || k.events != k.eventsAtLastPoll);
    ServiceClose(m);
    k.eventsAtLastPoll = k.events;
    m.clock.nowNs += PortReadNs;
    return k.head != k.tail || k.hasPendingScan;
}

std::uint8_t ReadKey() {
    Machine& m = CurrentMachine();
    KeyboardState& k = m.keyboard;
    if (k.hasPendingScan) {
        k.hasPendingScan = false;
        return k.pendingScan;
    }
    while (k.head == k.tail) {
        CheckTimeLimit(m);
        CatchUpWithHost(m);
        AdvanceTo(m, NextFrameStart(m), true);
        DeliverRepeats(m);
    }
    std::uint16_t entry = k.buffer[k.head];
    k.head = static_cast<std::uint8_t>((k.head + 1) % BiosBufferSize);
    std::uint8_t character = static_cast<std::uint8_t>(entry & 0xFF);
    if (character == 0) {
        k.pendingScan = static_cast<std::uint8_t>(entry >> 8);
        k.hasPendingScan = true;
    }
    return character;
}
