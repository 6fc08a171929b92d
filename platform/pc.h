// The PC as the program's own code sees it: I/O ports, the A000h video
// window, the B800h text screen, the video and keyboard BIOS, DOS and the
// console. Everything here is served by the machine model (machine.h); the
// program's code includes only this header and never the model or a host.
#pragma once

#include <cstdint>

#include "platform/text.h"
#include "platform/view_extent.h"

// ---- I/O ports ------------------------------------------------------------
void PortOut(std::uint16_t port, std::uint8_t value);
// A 16-bit OUT: the low byte goes to port, the high byte to port + 1, which is
// how the index/data register pairs of the VGA take an index and a value.
void PortOutWord(std::uint16_t port, std::uint16_t value);
std::uint8_t PortIn(std::uint16_t port);

// ---- Video memory ---------------------------------------------------------
// The 64 KB window at segment A000h. Where a byte lands (one linear byte in
// mode 13h, or every plane enabled in the Map Mask once unchained) is decided
// by the VGA's registers, exactly as on the card.
void VideoWrite(std::uint16_t offset, std::uint8_t value);
std::uint8_t VideoRead(std::uint16_t offset);

// ---- Memory beyond the program's own ----------------------------------------
// Conventional memory and the text screen by segment and offset, as the
// program reaches them through a segment register; an offset stays within
// its segment's 64 KB (a range that runs past FFFFh goes on at offset 0).
std::uint8_t MemoryRead(std::uint16_t segment, std::uint16_t offset);
void MemoryWrite(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void MemoryReadBytes(std::uint16_t segment, std::uint16_t offset, std::uint8_t* bytes, std::uint16_t count);
void MemoryWriteBytes(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                      std::uint16_t count);

// The colour text screen at segment B800h: 80 x 25 cells of character and
// attribute, 4000 bytes.
inline constexpr std::uint16_t TextScreenSegment = 0xB800;
inline constexpr std::uint16_t TextScreenBytes = 4000;

// ---- Video BIOS (interrupt 10h) --------------------------------------------
void BiosSetVideoMode(std::uint8_t mode);  // AH = 00h
// AX = 1A00h: AL comes back as 1Ah when the function is supported, BL holds
// the active display code (08h: VGA with analog colour display).
struct DisplayCombination {
    std::uint8_t al;
    std::uint8_t activeDisplay;
};
DisplayCombination BiosReadDisplayCombination();

// ---- Keyboard BIOS (interrupt 16h) -----------------------------------------
bool KeyPressed();
// The character code of the next key; for a key without one, 0 and then, at
// the next call, its scan code. Waits for a key when none is buffered.
std::uint8_t ReadKey();

// ---- DOS (interrupt 21h) ---------------------------------------------------
// Every call that can fail returns the DOS error number, 0 on success.
std::uint16_t DosAllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment);
std::uint16_t DosFreeMemory(std::uint16_t segment);

inline constexpr std::uint8_t DosAccessRead = 0;
inline constexpr std::uint8_t DosAccessReadWrite = 2;
std::uint16_t DosOpenFile(const Text& name, std::uint8_t access, std::uint16_t& handle);
std::uint16_t DosReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                          std::uint16_t& delivered);
std::uint16_t DosCloseFile(std::uint16_t handle);

// The longest name a directory search returns: DOS names are 8.3, at most
// 12 characters; the model hands on the host's names whole.
#if defined(TESSARIN_DOS)
inline constexpr std::uint8_t FoundNameLength = 12;
#else
inline constexpr std::uint8_t FoundNameLength = 255;
#endif

// The directory search record: filled by find-first, advanced by find-next.
struct DosSearchRecord {
    std::uint8_t slot = 0;  // the model's open search, 0 when none
    std::uint8_t attribute = 0;
    std::uint32_t size = 0;
    Text name;
};
inline constexpr std::uint16_t DosErrorNoMoreFiles = 18;
std::uint16_t DosFindFirst(const Text& pattern, std::uint8_t attributes, DosSearchRecord& record);
std::uint16_t DosFindNext(DosSearchRecord& record);

struct DosTime {
    std::uint8_t hour, minute, second, hundredths;
};
DosTime DosGetTime();

// The command tail split into arguments: runs of bytes above 32 (space).
std::uint16_t ArgumentCount();
Text Argument(std::uint16_t index);  // from 1; empty beyond the last

[[noreturn]] void DosEndProcess(std::uint8_t exitCode);

// ---- Console ---------------------------------------------------------------
void ConsoleSetTextColor(std::uint8_t color);       // 0-15
void ConsoleSetTextBackground(std::uint8_t color);  // 0-7
void ConsoleLowVideo();                             // clears the colour's bit 3
// Writes at the cursor in the current attribute; 0 or the DOS error number.
std::uint16_t ConsoleWriteText(const Text& text);
std::uint16_t ConsoleWriteChar(std::uint8_t ch);
std::uint16_t ConsoleWriteLineBreak();
void Delay(std::uint16_t milliseconds);

// Ends the process with the run-time error report on the console:
// "Runtime error NNN at LOCATION." and the error number as exit code.
[[noreturn]] void RunTimeError(std::uint16_t errorNumber, const char* location);

// The test that follows every console write and file operation: a failure
// ends the process with the run-time error report.
inline void EndOnError(std::uint16_t error, const char* location) {
    if (error != 0) RunTimeError(error, location);
}

// ---- Random numbers --------------------------------------------------------
void RandomSeed(std::uint32_t seed);
std::uint16_t Random(std::uint16_t n);  // uniform over 0 .. n - 1

// ---- Host hooks ------------------------------------------------------------
// Called when the user closes the display window: the program ends as it ends
// normally, at once.
void SetDisplayCloseHandler(void (*handler)());
// The view of the named file (as the program opened it) is shown: its fade-in
// is complete and the scroll loop is about to start. The model keeps it as
// the record of the view (a window names the file, an export takes its
// picture); a real PC does nothing.
#if defined(TESSARIN_DOS)
inline void ViewShown(const Text&, const ViewExtent&) {}
#else
void ViewShown(const Text& fileName, const ViewExtent& extent);
#endif

// What the viewer draws, for a host that pictures the cells themselves: the
// cell drawn at row (within the draw page) and column (0-79, after the wrap)
// from the buffer byte at offset, with its code, text colour (0-15) and
// background (0-7); the walk turning to the next draw page; each colour
// command with its parameters as the walk split them. The model keeps them
// only while a host asks (platform/draw_record.h); a real PC does nothing,
// and the DOS build has no call at all.
#if defined(TESSARIN_DOS)
inline void CellDrawn(std::uint16_t, std::uint16_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
inline void DrawPageTurned(std::uint8_t) {}
inline void ColorCommandRun(const Text*, std::uint16_t) {}
#else
void CellDrawn(std::uint16_t offset, std::uint16_t row, std::uint8_t column, std::uint8_t code,
               std::uint8_t foreground, std::uint8_t background);
void DrawPageTurned(std::uint8_t page);
void ColorCommandRun(const Text* parameters, std::uint16_t count);
#endif
