// How the parts of the machine model reach one another. Only platform/*.cpp
// include this; the program sees pc.h and hosts see machine.h.
#pragma once

#include <cstdint>

#include "platform/machine.h"

// The port bus and the A000h window are entered for every pixel the program
// draws; with link-time optimisation they become inline code in its drawing
// loops. GCC warns that a function not declared inline might not be inlined
// into another unit (true without link-time optimisation: it stays a call).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wattributes"
#define INLINE_AT_LINK_TIME __attribute__((always_inline))
#else
#define INLINE_AT_LINK_TIME
#endif

// clock.cpp
inline constexpr std::uint64_t NoFrame = ~0ull;
// Ends the run when model time passed the host's limit.
void CheckTimeLimit(Machine& machine);
// A real-time host's clock may be ahead of the model's: the model catches up.
void CatchUpWithHost(Machine& machine);
// Lets model time run to deadline (or to the next input when wakeOnInput),
// presenting each new frame and applying the input the host hands over.
void AdvanceTo(Machine& machine, std::uint64_t deadlineNs, bool wakeOnInput);
std::uint64_t NextFrameStart(const Machine& machine);
bool InRetrace(const Machine& machine);
// A poll that finds nothing new for the second time in one frame stands for
// a busy loop: the model sleeps until the next input or the next frame.
void IdleIfPollingAgain(Machine& machine, bool somethingNew);

// keyboard.cpp
void ApplyInput(Machine& machine, const InputEvent& event);
void DeliverRepeats(Machine& machine);
std::uint8_t ReadKeyboardPort(KeyboardState& keyboard);
void WriteInterruptMask(KeyboardState& keyboard, std::uint8_t value);

// vga.cpp
void WriteVgaPort(VgaState& vga, std::uint16_t port, std::uint8_t value);
void SetGraphicsRegisters(VgaState& vga);
void SetTextRegisters(VgaState& vga);

// console.cpp
void ClearTextScreen(ConsoleState& console);

// dos.cpp
// Gives back the open files, directory searches and served drive still held.
void CloseHostResources(DosState& dos);
// The drive the DOS calls go to.
Drive& CurrentDrive(const DosState& dos);

// machine.cpp
// The user closed the display: the program's close handler runs and the
// process ends as a normal end.
void ServiceClose(Machine& machine);
[[noreturn]] void EndRun(Machine& machine, const RunResult& result);
