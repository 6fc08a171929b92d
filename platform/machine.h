// The machine model: the parts of a PC with a VGA that the program touches,
// as plain state. A host reaches the model only through the Host interface
// below: the model asks it for the time, lets it wait (and hand back input as
// data), tells it that a frame began and gives it the console stream. Hosts
// read the display, the video mode, the text screen and the record of the
// view from this state.
//
// One file of platform/ for each part: vga.cpp (registers, planes, DAC,
// scan-out), keyboard.cpp (keyboard controller, PIC mask, BIOS keyboard
// buffer, typematic repeat), clock.cpp (frames, retrace, waiting, delays),
// bios.cpp (video BIOS), console.cpp (text screen and console stream),
// dos.cpp (memory, files, directory, time, command line) over the current
// drive (drive.h: folder_drive.cpp, pack_drive.cpp, memory_drive.cpp,
// alias_drive.cpp), view_record.cpp (the record of the view), random.cpp,
// and machine.cpp (power-on, the port bus, the runner that ends the
// process).
//
// VGA register reference (the ones the program uses):
//   3C4h/3C5h Sequencer index/data
//     02h Map Mask       bits 0-3: planes a window write goes to
//     04h Memory Mode    bit 3: chain-4 (window offset picks the plane)
//   3D4h/3D5h CRT controller index/data
//     0Ch/0Dh Start Address High/Low: first byte of the scan-out
//     13h Offset         line pitch in units of two scan addresses
//     14h Underline Loc. bit 6: doubleword addressing (scan address x 4)
//     17h Mode Control   bit 6: byte addressing (else word, scan address x 2)
//   3C8h DAC write index, 3C9h DAC data: red, green, blue, then next index
//   3CEh/3CFh Graphics controller index/data
//     04h Read Map Select  plane a window read comes from when unchained
//   3DAh Input Status 1  bit 3: vertical retrace, bit 0: display disabled
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "platform/draw_record.h"
#include "platform/sauce.h"
#include "platform/text.h"
#include "platform/view_extent.h"

struct VgaState {
    std::uint8_t planes[4][65536];
    std::uint8_t sequencerIndex;
    std::uint8_t sequencer[8];
    // Where a write to the A000h window goes, kept from the Memory Mode and
    // Map Mask whenever the Sequencer is written, so that a pixel's write
    // finds its plane in one step: with chain-4 off, the plane (0-3) the
    // mask selects alone, 4 for all four planes; 5 for anything else.
    std::uint8_t windowWriteTarget;
    // Every byte of the four planes is 0, as at power-on: clearing them
    // again writes nothing, so memory never drawn on is never touched.
    bool planesClear;
    std::uint8_t crtcIndex;
    std::uint8_t crtc[32];
    std::uint8_t graphicsIndex;
    std::uint8_t graphics[16];  // 3CEh/3CFh; 04h Read Map Select
    std::uint8_t dac[256][3];   // 6-bit components
    std::uint8_t dacWriteIndex;
    std::uint8_t dacComponent;  // 0 red, 1 green, 2 blue
    std::uint8_t mode;          // BIOS mode last set: 03h text, 13h graphics
    std::uint32_t modeSets;     // BIOS mode sets since power-on
    std::uint64_t lastModeSetNs;
    // Bumped by every write that can change what the scan-out shows, so a
    // host presents only frames that changed.
    std::uint64_t displayChanges;
    // A display is wired to the card (set by the host before the run): the
    // BIOS reports it in the display combination code.
    bool displayAttached;
};

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;

struct ConsoleState {
    std::uint8_t textScreen[32768];  // B800h; the first 4000 bytes are shown
    std::uint8_t cursorColumn;
    std::uint8_t cursorRow;
    std::uint8_t attribute;     // current colours: background << 4 | text
    bool textModeSetByProgram;  // the program switched to text mode: the
                                // screen, not the stream, is what remains
};

inline constexpr int BiosBufferSize = 16;

inline constexpr int KeyboardQueueSize = 16;

struct KeyboardState {
    std::uint8_t port60;  // last scan code the keyboard delivered
    // While IRQ 1 is masked nobody empties the controller's output buffer on
    // arrival: the next codes wait in the keyboard until port 60h is read.
    bool outputFull;
    std::uint8_t queue[KeyboardQueueSize];
    std::uint8_t queueCount;
    std::uint8_t picMask;                  // port 21h; bit 1 masks IRQ 1 (the keyboard)
    std::uint16_t buffer[BiosBufferSize];  // scan code << 8 | character
    std::uint8_t head, tail;
    std::uint8_t pendingScan;  // ReadKey's second byte after a 0
    bool hasPendingScan;
    // Typematic repeat of the key held last.
    std::uint8_t heldScan;
    std::uint8_t heldChar;
    std::uint64_t nextRepeatNs;
    std::uint64_t events;  // counts every code delivered
    std::uint64_t eventsAtLastPoll;
    std::uint64_t frameOfLastIdlePoll;
};

class Drive;
class DriveFile;
class DriveSearch;

inline constexpr int DosHandleCount = 16;
inline constexpr int DosSearchCount = 4;
inline constexpr std::uint32_t ConventionalBytes = 0xA0000;  // 640 KB

struct DosState {
    std::uint8_t memory[ConventionalBytes];
    // Allocated blocks as (segment, paragraphs); segment 0 = free slot.
    std::uint16_t blockSegment[16];
    std::uint16_t blockParagraphs[16];
    std::uint16_t firstFreeSegment;  // program's memory ends here
    std::uint16_t lastSegment;       // one past the last usable paragraph
    // The current drive, which the machine owns once it is served (see
    // ServeDrive); null: the process's own current directory.
    Drive* drive;
    DriveFile* files[DosHandleCount];       // the open file of each handle; null = closed
    DriveSearch* searches[DosSearchCount];  // each open directory search
    // The program's command line, its name first: the host's, less a first
    // argument served as the current drive.
    int argumentCount;
    const char* const* arguments;
};

// The view the program showed last (ViewShown): a window names its file, an
// export takes its picture.
struct ViewRecord {
    bool shown;  // a view was shown in this run
    std::uint64_t shownNs;
    Text openedName;  // as the program opened the file
    Text fileName;    // as the current drive names that file (RealName)
    ViewExtent extent;
};

inline constexpr std::uint64_t NsPerDay = 86400ull * 1000000000ull;

// The one clock: retrace, delays, typematic repeat, the time of day and with
// it the random seed all follow nowNs.
struct ClockState {
    std::uint64_t nowNs;  // model time since power-on
    std::uint64_t lastPresentedFrame;
    std::uint64_t limitNs;  // 0: none; past it the run ends (RunResult)
    // The time of day at power-on, in ns since midnight (set by the host:
    // the real time of day, or a fixed one for a repeatable run).
    std::uint64_t timeOfDayAtPowerOnNs;
};

struct RandomState {
    std::uint64_t state;
};

struct Machine;

// Input as a host hands it over: a key going down or up (set 1 make code,
// and the character the BIOS gives it), or the display window closed.
struct InputEvent {
    enum class Kind : std::uint8_t { KeyDown, KeyUp, Close };
    Kind kind;
    std::uint8_t scanCode;
    std::uint8_t character;
};

inline constexpr int InputQueueSize = 64;

// Filled by the host during a wait, applied by the model after it.
struct InputQueue {
    InputEvent events[InputQueueSize];
    int count = 0;
    void Push(const InputEvent& event) {
        if (count < InputQueueSize) events[count++] = event;
    }
};

// What a host provides; the model's only way to reach one. Times are model
// nanoseconds since power-on.
class Host {
public:
    virtual ~Host() = default;
    // The host's clock, for hosts that keep pace with real time: the model's
    // time never runs behind it. A virtual clock returns 0.
    virtual std::uint64_t Now() = 0;
    // Lets time run from nowNs to deadlineNs: sleeps (or jumps a virtual
    // clock). Input that arrives is pushed onto input; the wait returns at
    // once after input when wakeOnInput is set, and a host may return after
    // any input. Returns the time reached: deadlineNs, or the time of the
    // input that ended the wait.
    virtual std::uint64_t WaitUntil(std::uint64_t nowNs, std::uint64_t deadlineNs, bool wakeOnInput,
                                    InputQueue& input) = 0;
    // A new display frame began: the host may present the display, reading
    // the VGA state (mode, registers, planes, DAC, displayChanges).
    virtual void PresentFrame(const Machine& machine) = 0;
    // The console stream: bytes in code page 437 with their attribute.
    // Returns 0 or a DOS error number.
    virtual std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) = 0;
};

// How a run ended.
struct RunResult {
    std::uint8_t exitCode;
    bool timeLimitReached;  // model time passed clock.limitNs
    bool endedAtView;       // the view was shown with run.endAtView set (exit code 0)
};

struct RunState {
    std::jmp_buf* end;  // where DosEndProcess goes; set while a run is on
    RunResult result;
    // Set by a host that wants the view as shown and nothing after it: the
    // run ends when the first view is shown, as it ends at a time limit.
    bool endAtView;
};

// Port writes as data (port << 8 | value), in a buffer the test provides.
// Writes past its end are counted and not kept. Only the unit tests' build
// of the port bus (machine.cpp with TESSARIN_RECORD_PORT_WRITES) records:
// in the drawing loops the bus is inlined into, the check alone would cost
// about a third of their instructions.
struct PortWriteLog {
    std::uint32_t* entries;
    std::size_t capacity;
    std::size_t count;

    void Record(std::uint16_t port, std::uint8_t value) {
        if (count < capacity) entries[count] = static_cast<std::uint32_t>(port) << 8 | value;
        ++count;
    }
};

struct Machine {
    VgaState vga;
    ConsoleState console;
    KeyboardState keyboard;
    DosState dos;
    ViewRecord view;
    ClockState clock;
    RandomState random;
    RunState run;
    Host* host;
    bool closeRequested;  // the user closed the display window
    bool closing;         // the close handler is running
    void (*closeHandler)();
    // Records every port write when set (in the unit tests' build), for
    // tests that check their order.
    PortWriteLog* portWriteLog;
    // Keeps what the viewer draws when a host sets it (draw_record.h).
    DrawRecord* drawRecord;
};

// The SAUCE record of the file the view shows, read through the current
// drive when asked (a window's title, a picture's page): not present when
// no view was shown or the file has none.
SauceRecord SauceOfView(const Machine& machine);
// The view the record names is still on the display: the display mode has
// not been set since it was shown (every view sets it before its fade-in,
// the selector for each visit).
bool ViewOnDisplay(const Machine& machine);
// The keyboard interrupt is masked at the interrupt controller: the program
// reads port 60h itself, and no key reaches the BIOS buffer.
bool KeyboardInterruptMasked(const Machine& machine);

// Timing of the model.
inline constexpr std::uint64_t FramesPerSecond = 70;
inline std::uint64_t FrameStartNs(std::uint64_t frame) { return frame * 1000000000ull / FramesPerSecond; }
inline std::uint64_t FrameAt(std::uint64_t ns) {
    // The frame whose start is at or before ns.
    std::uint64_t frame = ns * FramesPerSecond / 1000000000ull;
    while (FrameStartNs(frame + 1) <= ns) ++frame;
    while (FrameStartNs(frame) > ns) --frame;
    return frame;
}
// Bus time of one port access, and the length of the retrace pulse: just over
// one read, so back-to-back polls in one retrace both see it while any
// register work between two waits moves past it.
inline constexpr std::uint64_t PortReadNs = 1000;
inline constexpr std::uint64_t PortWriteNs = 10;
inline constexpr std::uint64_t RetracePulseNs = 1005;

// Sets up a machine in its power-on state (text mode, empty keyboard, free
// memory, a display attached, midnight) and makes it the one the program's
// calls reach. The host may then change the state it owns before the run
// (vga.displayAttached, clock.limitNs, clock.timeOfDayAtPowerOnNs, ...).
void PowerOn(Machine& machine, Host& host, int argumentCount, const char* const* arguments);
// The same for a machine whose bytes are all zero already (static storage,
// or fresh from NewMachine): it is not cleared again, so that the pages of
// memory the program never uses are never touched.
void PowerOnZeroed(Machine& machine, Host& host, int argumentCount, const char* const* arguments);
// A machine of zero bytes, in memory as the operating system hands it out.
Machine* NewMachine();
void DeleteMachine(Machine* machine);
Machine& CurrentMachine();
// Runs entry(context) on the machine until the program ends the process
// (returning from entry is exit code 0), then gives back the host resources
// the machine still holds (open files, directory searches and the served
// drive), as the end of a DOS process does. Every host ends a run this way
// (hosts/run).
RunResult RunProgram(Machine& machine, void (*entry)(void* context), void* context);

// The display as the CRT controller scans it out: 320 x 200 colour indices.
void ScanOut(const Machine& machine, std::uint8_t indices[200][320]);
// The same as 8-bit RGB, each 6-bit component c stored as (c * 255 + 31) / 63.
void ScanOutRgb(const Machine& machine, std::uint8_t rgb[200][320][3]);
inline std::uint8_t DacTo8Bit(std::uint8_t c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); }

// The attribute byte's colours in PC text order.
inline std::uint8_t AttributeText(std::uint8_t attribute) { return attribute & 0x0F; }
inline std::uint8_t AttributeBackground(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
