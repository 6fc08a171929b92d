// The console on the PC's text screen through the video BIOS: the teletype's
// characters written at the cursor in the current attribute, the screen
// scrolled at the bottom. Also the millisecond delay.
#include "hosts/dos/dos_host.h"
#include "hosts/dos/real_mode.h"
#include "platform/console_calls.h"
#include "platform/pc.h"
#include "platform/teletype.h"

namespace {

constexpr std::uint16_t BiosDataSegment = 0x0040;
constexpr std::uint16_t BiosRowsOffset = 0x84;  // rows - 1, on an EGA or VGA

struct ConsoleState {
    std::uint8_t attribute;
    std::uint8_t columns;
    std::uint8_t rows;
    std::uint8_t column;
    std::uint8_t row;
};

ConsoleState Console;

void ReadCursor() {
    Registers r;
    r.ax = 0x0300;
    Interrupt<0x10>(r);
    Console.row = static_cast<std::uint8_t>(r.dx >> 8);
    Console.column = static_cast<std::uint8_t>(r.dx & 0xFF);
}

void PlaceCursor() {
    Registers r;
    r.ax = 0x0200;
    r.dx = static_cast<std::uint16_t>(Console.row << 8 | Console.column);
    Interrupt<0x10>(r);
}

// The new bottom row is blank in the current attribute.
void ScrollUp() {
    Registers r;
    r.ax = 0x0601;
    r.bx = static_cast<std::uint16_t>(Console.attribute << 8);
    r.cx = 0;
    r.dx = static_cast<std::uint16_t>((Console.rows - 1) << 8 | (Console.columns - 1));
    Interrupt<0x10>(r);
}

void NextRow() {
    if (Console.row + 1 < Console.rows) {
        ++Console.row;
    } else {
        ScrollUp();
    }
}

// The screen's cells under the teletype, written through the video BIOS.
struct ScreenCells {
    int Write(const std::uint8_t* bytes, int, int) {
        PlaceCursor();
        Registers r;
        r.ax = static_cast<std::uint16_t>(0x0900 | bytes[0]);
        r.bx = Console.attribute;
        r.cx = 1;
        Interrupt<0x10>(r);
        return 1;
    }
    void Backspace() {}
    void LineFeed() { NextRow(); }
    void CarriageReturn() {}
    void Wrap() { NextRow(); }
};

}  // namespace

void StartConsole() {
    Registers r;
    r.ax = 0x0F00;
    Interrupt<0x10>(r);
    std::uint8_t mode = static_cast<std::uint8_t>(r.ax & 0x7F);
    if (mode > 3 && mode != 7) BiosSetVideoMode(0x03);
    r = Registers{};
    r.ax = 0x0F00;
    Interrupt<0x10>(r);
    Console.columns = static_cast<std::uint8_t>(r.ax >> 8);
    Console.rows = static_cast<std::uint8_t>(MemoryRead(BiosDataSegment, BiosRowsOffset) + 1);
    if (Console.rows < 25) Console.rows = 25;
    r = Registers{};
    r.ax = 0x0800;
    Interrupt<0x10>(r);
    Console.attribute = static_cast<std::uint8_t>((r.ax >> 8) & 0x7F);
}

std::uint16_t ConsoleWriteBytes(const std::uint8_t* bytes, int count) {
    ReadCursor();
    ScreenCells cells;
    TeletypeWrite(cells, Console.column, Console.columns, bytes, count);
    PlaceCursor();
    return 0;
}

std::uint8_t& ConsoleAttribute() { return Console.attribute; }

// INT 15h AH=86h waits CX:DX microseconds.
void Delay(std::uint16_t milliseconds) {
    std::uint32_t microseconds = 1000ul * milliseconds;
    Registers r;
    r.ax = 0x8600;
    r.cx = static_cast<std::uint16_t>(microseconds >> 16);
    r.dx = static_cast<std::uint16_t>(microseconds & 0xFFFF);
    Interrupt<0x15>(r);
}
