// The video BIOS (interrupt 10h): mode sets and the display combination code.
#include "platform/model.h"
#include "platform/pc.h"

void BiosSetVideoMode(std::uint8_t mode) {
    Machine& m = CurrentMachine();
    // Bit 7 is dropped, so 93h sets mode 13h just as 13h does.
    std::uint8_t number = mode & 0x7F;
    if (number == 0x13) {
        m.vga.mode = 0x13;
        SetGraphicsRegisters(m.vga);
    } else {
        // Any number but 13h ends in mode 3, and from then on ConsoleWriteBytes stops copying
        // output to the host's stream.
        m.vga.mode = 0x03;
        SetTextRegisters(m.vga);
        ClearTextScreen(m.console);
        m.console.textModeSetByProgram = true;
    }
    ++m.vga.modeSets;
    m.vga.lastModeSetNs = m.clock.nowNs;
    ++m.vga.displayChanges;
}

DisplayCombination BiosReadDisplayCombination() {
    bool attached = CurrentMachine().vga.displayAttached;
    return {0x1A, static_cast<std::uint8_t>(attached ? 0x08 : 0x00)};
}
