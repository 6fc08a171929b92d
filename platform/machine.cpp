// The machine as a whole: power-on, the port bus that routes each I/O access
// to its chip, and the runner that ends a DOS process the same way for
// every host.
#include "platform/machine.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/model.h"
#include "platform/pc.h"

namespace {

Machine* current = nullptr;

}  // namespace

// A machine is plain state whose members all start as zero bytes (a Text's
// defaults are zeros too): calloc's memory holds a fresh one.
static_assert(std::is_trivially_copyable_v<Machine> && std::is_trivially_destructible_v<Machine>);

Machine* NewMachine() { return static_cast<Machine*>(std::calloc(1, sizeof(Machine))); }

void DeleteMachine(Machine* machine) { std::free(machine); }

void PowerOn(Machine& m, Host& host, int argumentCount, const char* const* arguments) {
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    PowerOnZeroed(m, host, argumentCount, arguments);
}

void PowerOnZeroed(Machine& m, Host& host, int argumentCount, const char* const* arguments) {
    m.host = &host;
    m.vga.mode = 0x03;
    m.vga.displayAttached = true;
    m.vga.planesClear = true;
    SetTextRegisters(m.vga);
    ClearTextScreen(m.console);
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

RunResult RunProgram(Machine& m, void (*entry)(void* context), void* context) {
    std::jmp_buf end;
    m.run.end = &end;
    m.run.result = RunResult{0, false, false};
    if (setjmp(end) == 0) entry(context);
    m.run.end = nullptr;
    CloseHostResources(m.dos);
    return m.run.result;
}

void EndRun(Machine& m, const RunResult& result) {
    m.run.result = result;
    // The program's frames hold nothing to clean up: plain procedures over
    // global state, no destructors.
    if (m.run.end != nullptr) std::longjmp(*m.run.end, 1);
    __builtin_trap();  // a process end outside any run
}

void ServiceClose(Machine& m) {
    if (!m.closeRequested || m.closing) return;
    m.closing = true;
    if (m.closeHandler != nullptr) m.closeHandler();
    DosEndProcess(0);
}

void DosEndProcess(std::uint8_t exitCode) { EndRun(*current, {exitCode, false, false}); }

void SetDisplayCloseHandler(void (*handler)()) { current->closeHandler = handler; }

// ---- the port bus -------------------------------------------------------------

INLINE_AT_LINK_TIME void PortOut(std::uint16_t port, std::uint8_t value) {
    Machine& m = *current;
    m.clock.nowNs += PortWriteNs;
#ifdef TESSARIN_RECORD_PORT_WRITES
    if (m.portWriteLog != nullptr) m.portWriteLog->Record(port, value);
#endif
    if (port == 0x21) {
        WriteInterruptMask(m.keyboard, value);
    } else {
        WriteVgaPort(m.vga, port, value);
    }
}

void PortOutWord(std::uint16_t port, std::uint16_t value) {
    PortOut(port, static_cast<std::uint8_t>(value & 0xFF));
    PortOut(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t PortIn(std::uint16_t port) {
    Machine& m = *current;
    CheckTimeLimit(m);
    std::uint8_t value = 0xFF;
    switch (port) {
        case 0x3DA:
            // A read outside the retrace stands for the poll loop around it:
            // the model sleeps to the next retrace instead of spinning.
            CatchUpWithHost(m);
            if (!InRetrace(m)) AdvanceTo(m, NextFrameStart(m), false);
            DeliverRepeats(m);
            ServiceClose(m);
            value = 0x09;
            break;
        case 0x60: {
            CatchUpWithHost(m);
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
