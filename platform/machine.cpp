// The machine model behind platform/pc.h: VGA registers and memory, timing,
// keyboard, video BIOS and the console. DOS file and directory services live
// in dos.cpp.
#include "platform/machine.h"

#include <cstring>

#include "platform/pc.h"

namespace {

Machine* current = nullptr;

constexpr std::uint8_t SeqMapMask = 0x02;
constexpr std::uint8_t SeqMemoryMode = 0x04;
constexpr std::uint8_t CrtcStartHigh = 0x0C;
constexpr std::uint8_t CrtcStartLow = 0x0D;
constexpr std::uint8_t CrtcOffset = 0x13;
constexpr std::uint8_t CrtcUnderline = 0x14;
constexpr std::uint8_t CrtcModeControl = 0x17;
constexpr std::uint8_t GcReadMapSelect = 0x04;

constexpr std::uint64_t TypematicDelayNs = 500000000;
constexpr std::uint64_t TypematicPeriodNs = 91743119;  // 10.9 per second
constexpr std::uint64_t NoFrame = ~0ull;

// ---- time -------------------------------------------------------------------

void CheckLimit(Machine& m) {
    if (m.clock.limitNs != 0 && m.clock.nowNs > m.clock.limitNs) m.host->TimeLimitReached(m);
}

void CatchUpWithWall(Machine& m) {
    std::uint64_t wall = m.host->WallNs();
    if (wall > m.clock.nowNs) m.clock.nowNs = wall;
}

void PushBiosKey(KeyboardState& k, std::uint8_t scan, std::uint8_t character) {
    if (k.picMask & 0x02) return;  // IRQ 1 masked: the BIOS never sees it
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
    if ((k.picMask & 0x02) == 0 || !k.outputFull) {
        k.port60 = code;
        k.outputFull = (k.picMask & 0x02) != 0;
        return;
    }
    if (k.queueCount < KeyboardQueueSize) k.queue[k.queueCount++] = code;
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
    if ((value & 0x02) != 0) return;
    // Unmasked: the codes that waited pass through the BIOS handler, which
    // keeps none of them (they arrived while keys were not its business).
    if (k.queueCount > 0) k.port60 = k.queue[k.queueCount - 1];
    k.queueCount = 0;
    k.outputFull = false;
}

void DeliverRepeats(Machine& m) {
    KeyboardState& k = m.keyboard;
    while (k.heldScan != 0 && k.nextRepeatNs <= m.clock.nowNs) {
        DeliverScanCode(k, k.heldScan);
        PushBiosKey(k, k.heldScan, k.heldChar);
        k.nextRepeatNs += TypematicPeriodNs;
    }
}

void ServiceClose(Machine& m) {
    if (!m.closeRequested || m.closing) return;
    m.closing = true;
    if (m.closeHandler != nullptr) m.closeHandler();
    DosEndProcess(0);
}

void PresentIfNewFrame(Machine& m) {
    std::uint64_t frame = FrameAt(m.clock.nowNs);
    if (m.clock.lastPresentedFrame == NoFrame || frame > m.clock.lastPresentedFrame) {
        m.clock.lastPresentedFrame = frame;
        if (m.vga.mode == 0x13) m.host->Present(m);
    }
}

// Lets model time run to deadline (or to the next input when wakeOnInput).
void AdvanceTo(Machine& m, std::uint64_t deadline, bool wakeOnInput) {
    std::uint64_t eventsBefore = m.keyboard.events;
    while (m.clock.nowNs < deadline) {
        DeliverRepeats(m);
        std::uint64_t until = deadline;
        if (m.keyboard.heldScan != 0 && m.keyboard.nextRepeatNs < until) until = m.keyboard.nextRepeatNs;
        std::uint64_t eventsBeforeWait = m.keyboard.events;
        m.host->WaitUntil(m, until, wakeOnInput);
        bool woken = m.keyboard.events != eventsBeforeWait || m.closeRequested;
        if (m.clock.nowNs < until && !woken) m.clock.nowNs = until;
        DeliverRepeats(m);
        PresentIfNewFrame(m);
        ServiceClose(m);
        CheckLimit(m);
        if (wakeOnInput && (m.keyboard.events != eventsBefore || m.closeRequested)) break;
    }
    PresentIfNewFrame(m);
}

std::uint64_t NextFrameStart(const Machine& m) { return FrameStartNs(FrameAt(m.clock.nowNs) + 1); }

bool InRetrace(const Machine& m) {
    return m.clock.nowNs - FrameStartNs(FrameAt(m.clock.nowNs)) < RetracePulseNs;
}

// A poll that finds nothing new for the second time in one frame stands for
// a busy loop: the model sleeps until the next input or the next frame.
void IdleIfPollingAgain(Machine& m, bool somethingNew) {
    KeyboardState& k = m.keyboard;
    std::uint64_t frame = FrameAt(m.clock.nowNs);
    if (!somethingNew) {
        if (k.frameOfLastIdlePoll == frame) {
            AdvanceTo(m, NextFrameStart(m), true);
            frame = FrameAt(m.clock.nowNs);
        }
        k.frameOfLastIdlePoll = frame;
    }
}

// ---- VGA ------------------------------------------------------------------

void WriteCrtc(VgaState& vga, std::uint8_t value) {
    std::uint8_t index = vga.crtcIndex & 0x1F;
    if (vga.crtc[index] != value) {
        vga.crtc[index] = value;
        ++vga.displayChanges;
    }
}

void WriteDacData(VgaState& vga, std::uint8_t value) {
    std::uint8_t& slot = vga.dac[vga.dacWriteIndex][vga.dacComponent];
    std::uint8_t six = value & 0x3F;
    if (slot != six) {
        slot = six;
        ++vga.displayChanges;
    }
    if (++vga.dacComponent == 3) {
        vga.dacComponent = 0;
        ++vga.dacWriteIndex;
    }
}

void SetGraphicsRegisters(VgaState& vga) {
    vga.sequencer[SeqMapMask] = 0x0F;
    vga.sequencer[SeqMemoryMode] = 0x0E;  // chain-4, odd/even off, extended
    vga.crtc[CrtcOffset] = 0x28;
    vga.crtc[CrtcUnderline] = 0x40;  // doubleword addressing
    vga.crtc[CrtcModeControl] = 0xA3;
    vga.crtc[CrtcStartHigh] = 0;
    vga.crtc[CrtcStartLow] = 0;
    vga.graphics[GcReadMapSelect] = 0;
    std::memset(vga.planes, 0, sizeof vga.planes);
}

void SetTextRegisters(Machine& m) {
    VgaState& vga = m.vga;
    vga.sequencer[SeqMapMask] = 0x03;
    vga.sequencer[SeqMemoryMode] = 0x02;
    vga.crtc[CrtcOffset] = 0x28;
    vga.crtc[CrtcUnderline] = 0x1F;
    vga.crtc[CrtcModeControl] = 0xA3;
    vga.crtc[CrtcStartHigh] = 0;
    vga.crtc[CrtcStartLow] = 0;
    for (int i = 0; i < TextColumns * TextRows; ++i) {
        m.console.textScreen[2 * i] = ' ';
        m.console.textScreen[2 * i + 1] = 0x07;
    }
    m.console.cursorColumn = 0;
    m.console.cursorRow = 0;
}

// ---- console ---------------------------------------------------------------

void ScrollTextUp(ConsoleState& c) {
    std::memmove(c.textScreen, c.textScreen + 160, 160 * (TextRows - 1));
    for (int i = 0; i < TextColumns; ++i) {
        c.textScreen[160 * (TextRows - 1) + 2 * i] = ' ';
        c.textScreen[160 * (TextRows - 1) + 2 * i + 1] = c.attribute;
    }
}

void NextTextRow(ConsoleState& c) {
    if (c.cursorRow + 1 < TextRows) {
        ++c.cursorRow;
    } else {
        ScrollTextUp(c);
    }
}

void PutConsoleByte(ConsoleState& c, std::uint8_t ch) {
    switch (ch) {
        case 7:
            return;
        case 8:
            if (c.cursorColumn > 0) --c.cursorColumn;
            return;
        case 10:
            NextTextRow(c);
            return;
        case 13:
            c.cursorColumn = 0;
            return;
        default:
            break;
    }
    int cell = 2 * (c.cursorRow * TextColumns + c.cursorColumn);
    c.textScreen[cell] = ch;
    c.textScreen[cell + 1] = c.attribute;
    if (++c.cursorColumn == TextColumns) {
        c.cursorColumn = 0;
        NextTextRow(c);
    }
}

std::uint16_t WriteConsoleBytes(const std::uint8_t* bytes, int count) {
    Machine& m = CurrentMachine();
    for (int i = 0; i < count; ++i) PutConsoleByte(m.console, bytes[i]);
    // Once the program has put the display back into text mode, the text
    // screen itself is what the user is left with; it is handed over at the
    // end. Before that the console is a live stream.
    if (m.console.textModeSetByProgram && m.vga.mode == 0x03) return 0;
    return m.host->ConsoleOutput(bytes, count, m.console.attribute);
}

}  // namespace

// ---- machine set-up -----------------------------------------------------------

void PowerOn(Machine& m, Host& host, int argumentCount, const char* const* arguments) {
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.host = &host;
    m.vga.mode = 0x03;
    SetTextRegisters(m);
    m.console.attribute = 0x07;
    m.keyboard.frameOfLastIdlePoll = NoFrame;
    m.clock.lastPresentedFrame = NoFrame;
    m.dos.firstFreeSegment = 0x1000;  // the program itself sits below
    m.dos.lastSegment = 0xA000;
    m.dos.argumentCount = argumentCount;
    m.dos.arguments = arguments;
    m.random.state = 0x853C49E6748FEA9Bull;
    current = &m;
}

Machine& CurrentMachine() { return *current; }

void KeyboardKeyDown(Machine& m, std::uint8_t scanCode, std::uint8_t character) {
    KeyboardState& k = m.keyboard;
    DeliverScanCode(k, scanCode);
    PushBiosKey(k, scanCode, character);
    k.heldScan = scanCode;
    k.heldChar = character;
    k.nextRepeatNs = m.clock.nowNs + TypematicDelayNs;
}

void KeyboardKeyUp(Machine& m, std::uint8_t scanCode) {
    KeyboardState& k = m.keyboard;
    DeliverScanCode(k, static_cast<std::uint8_t>(scanCode | 0x80));
    if (k.heldScan == scanCode) k.heldScan = 0;
}

void RequestDisplayClose(Machine& m) { m.closeRequested = true; }

void ScanOut(const Machine& m, std::uint8_t indices[200][320]) {
    const VgaState& vga = m.vga;
    if (vga.mode != 0x13) {
        std::memset(indices, 0, 200 * 320);
        return;
    }
    std::uint32_t start = static_cast<std::uint32_t>(vga.crtc[CrtcStartHigh] << 8 | vga.crtc[CrtcStartLow]);
    std::uint32_t pitch = 2u * vga.crtc[CrtcOffset];
    int shift = (vga.crtc[CrtcUnderline] & 0x40) ? 2 : (vga.crtc[CrtcModeControl] & 0x40) ? 0 : 1;
    for (int line = 0; line < 200; ++line) {
        std::uint32_t lineStart = start + static_cast<std::uint32_t>(line) * pitch;
        for (int x = 0; x < 320; ++x) {
            std::uint32_t address = ((lineStart + static_cast<std::uint32_t>(x >> 2)) << shift) & 0xFFFF;
            indices[line][x] = vga.planes[x & 3][address];
        }
    }
}

void ScanOutRgb(const Machine& m, std::uint8_t rgb[200][320][3]) {
    static std::uint8_t indices[200][320];
    ScanOut(m, indices);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c) rgb[y][x][c] = DacTo8Bit(m.vga.dac[indices[y][x]][c]);
}

// ---- ports ------------------------------------------------------------------

void PortOut(std::uint16_t port, std::uint8_t value) {
    Machine& m = *current;
    VgaState& vga = m.vga;
    m.clock.nowNs += PortWriteNs;
    if (m.portWriteObserver != nullptr) m.portWriteObserver(m.portWriteContext, port, value);
    switch (port) {
        case 0x3C4:
            vga.sequencerIndex = value & 0x07;
            break;
        case 0x3C5:
            vga.sequencer[vga.sequencerIndex] = value;
            break;
        case 0x3CE:
            vga.graphicsIndex = value & 0x0F;
            break;
        case 0x3CF:
            vga.graphics[vga.graphicsIndex] = value;
            break;
        case 0x3D4:
            vga.crtcIndex = value;
            break;
        case 0x3D5:
            WriteCrtc(vga, value);
            break;
        case 0x3C8:
            vga.dacWriteIndex = value;
            vga.dacComponent = 0;
            break;
        case 0x3C9:
            WriteDacData(vga, value);
            break;
        case 0x21:
            WriteInterruptMask(m.keyboard, value);
            break;
        default:
            break;
    }
}

void PortOutWord(std::uint16_t port, std::uint16_t value) {
    PortOut(port, static_cast<std::uint8_t>(value & 0xFF));
    PortOut(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t PortIn(std::uint16_t port) {
    Machine& m = *current;
    CheckLimit(m);
    std::uint8_t value = 0xFF;
    switch (port) {
        case 0x3DA:
            // A read outside the retrace stands for the poll loop around it:
            // the model sleeps to the next retrace instead of spinning.
            CatchUpWithWall(m);
            if (!InRetrace(m)) AdvanceTo(m, NextFrameStart(m), false);
            DeliverRepeats(m);
            ServiceClose(m);
            value = 0x09;
            break;
        case 0x60: {
            CatchUpWithWall(m);
            DeliverRepeats(m);
            bool somethingNew = m.keyboard.events != m.keyboard.eventsAtLastPoll || m.keyboard.outputFull;
            IdleIfPollingAgain(m, somethingNew);
            ServiceClose(m);
            m.keyboard.eventsAtLastPoll = m.keyboard.events;
            value = ReadKeyboardPort(m.keyboard);
            break;
        }
        case 0x21:
            value = m.keyboard.picMask;
            break;
        default:
            break;
    }
    m.clock.nowNs += PortReadNs;
    return value;
}

// ---- video memory -------------------------------------------------------------

void VideoWrite(std::uint16_t offset, std::uint8_t value) {
    VgaState& vga = current->vga;
    if (vga.sequencer[SeqMemoryMode] & 0x08) {
        // Chain-4: the offset's low two bits pick the plane.
        vga.planes[offset & 3][offset & 0xFFFC] = value;
    } else {
        std::uint8_t mask = vga.sequencer[SeqMapMask];
        if (mask & 1) vga.planes[0][offset] = value;
        if (mask & 2) vga.planes[1][offset] = value;
        if (mask & 4) vga.planes[2][offset] = value;
        if (mask & 8) vga.planes[3][offset] = value;
    }
    ++vga.displayChanges;
}

std::uint8_t VideoRead(std::uint16_t offset) {
    const VgaState& vga = current->vga;
    if (vga.sequencer[SeqMemoryMode] & 0x08) return vga.planes[offset & 3][offset & 0xFFFC];
    return vga.planes[vga.graphics[GcReadMapSelect] & 3][offset];
}

// ---- BIOS -------------------------------------------------------------------

void BiosSetVideoMode(std::uint8_t mode) {
    Machine& m = *current;
    std::uint8_t number = mode & 0x7F;
    if (number == 0x13) {
        m.vga.mode = 0x13;
        SetGraphicsRegisters(m.vga);
    } else {
        m.vga.mode = 0x03;
        SetTextRegisters(m);
        m.console.textModeSetByProgram = true;
    }
    ++m.vga.displayChanges;
    m.host->VideoModeSet(m);
}

DisplayCombination BiosReadDisplayCombination() {
    return {0x1A, static_cast<std::uint8_t>(current->host->DisplayPresent() ? 0x08 : 0x00)};
}

bool KeyPressed() {
    Machine& m = *current;
    CheckLimit(m);
    CatchUpWithWall(m);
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
    Machine& m = *current;
    KeyboardState& k = m.keyboard;
    if (k.hasPendingScan) {
        k.hasPendingScan = false;
        return k.pendingScan;
    }
    while (k.head == k.tail) {
        CheckLimit(m);
        CatchUpWithWall(m);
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

// ---- console ------------------------------------------------------------------

void ConsoleSetTextColor(std::uint8_t color) {
    ConsoleState& c = current->console;
    c.attribute = static_cast<std::uint8_t>((c.attribute & 0x70) | (color & 0x0F));
}

void ConsoleSetTextBackground(std::uint8_t color) {
    ConsoleState& c = current->console;
    c.attribute = static_cast<std::uint8_t>((c.attribute & 0x0F) | ((color & 0x07) << 4));
}

void ConsoleLowVideo() { current->console.attribute &= 0xF7; }

std::uint16_t ConsoleWriteText(const Text& text) {
    return WriteConsoleBytes(reinterpret_cast<const std::uint8_t*>(text.chars), text.length);
}

std::uint16_t ConsoleWriteChar(std::uint8_t ch) { return WriteConsoleBytes(&ch, 1); }

std::uint16_t ConsoleWriteLineBreak() {
    static const std::uint8_t crlf[2] = {13, 10};
    return WriteConsoleBytes(crlf, 2);
}

void Delay(std::uint16_t milliseconds) {
    Machine& m = *current;
    CatchUpWithWall(m);
    AdvanceTo(m, m.clock.nowNs + 1000000ull * milliseconds, false);
}

void RunTimeError(std::uint16_t errorNumber, const char* location) {
    Machine& m = *current;
    char report[160];
    int n = 0;
    for (const char* s = "Runtime error "; *s != '\0'; ++s) report[n++] = *s;
    report[n++] = static_cast<char>('0' + errorNumber / 100 % 10);
    report[n++] = static_cast<char>('0' + errorNumber / 10 % 10);
    report[n++] = static_cast<char>('0' + errorNumber % 10);
    for (const char* s = " at "; *s != '\0'; ++s) report[n++] = *s;
    for (const char* s = location; *s != '\0' && n < 150; ++s) report[n++] = *s;
    report[n++] = '.';
    report[n++] = 13;
    report[n++] = 10;
    // The report goes to the stream even when the display is in text mode:
    // it must be seen, and the exit screen is not shown on this path.
    m.host->ConsoleOutput(reinterpret_cast<const std::uint8_t*>(report), n, m.console.attribute);
    DosEndProcess(static_cast<std::uint8_t>(errorNumber & 0xFF));
}

void DosEndProcess(std::uint8_t exitCode) {
    Machine& m = *current;
    m.host->EndProcess(m, exitCode);
    // A host's EndProcess never returns; should one ever, the process ends.
    __builtin_trap();
}

void SetDisplayCloseHandler(void (*handler)()) { current->closeHandler = handler; }

// ---- random numbers -----------------------------------------------------------

void RandomSeed(std::uint32_t seed) { current->random.state = 0x9E3779B97F4A7C15ull ^ seed; }

std::uint16_t Random(std::uint16_t n) {
    if (n == 0) return 0;
    std::uint64_t& s = current->random.state;
    // splitmix64 steps; rejection keeps every result equally likely.
    std::uint32_t limit = 0xFFFFFFFFu - (0xFFFFFFFFu % n + 1) % n;
    for (;;) {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::uint32_t r = static_cast<std::uint32_t>(z >> 32);
        if (r <= limit) return static_cast<std::uint16_t>(r % n);
    }
}
