// The machine model: the parts of a PC with a VGA that the program touches,
// as plain state. Back ends read it to present the display and feed it input
// through the Host interface; the model never calls a back end for anything
// but time, waiting and the console stream.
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

#include <cstdint>

#include "platform/text.h"

struct VgaState {
    std::uint8_t planes[4][65536];
    std::uint8_t sequencerIndex;
    std::uint8_t sequencer[8];
    std::uint8_t crtcIndex;
    std::uint8_t crtc[32];
    std::uint8_t graphicsIndex;
    std::uint8_t graphics[16];  // 3CEh/3CFh; 04h Read Map Select
    std::uint8_t dac[256][3];   // 6-bit components
    std::uint8_t dacWriteIndex;
    std::uint8_t dacComponent;  // 0 red, 1 green, 2 blue
    std::uint8_t mode;          // BIOS mode last set: 03h text, 13h graphics
    // Bumped by every write that can change what the scan-out shows, so a
    // back end presents only frames that changed.
    std::uint64_t displayChanges;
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

struct PackArchive;
struct PackReader;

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
    int hostFile[DosHandleCount];    // host descriptor + 1; 0 = closed
    void* hostSearch[DosSearchCount];
    // The current directory: a host folder, as its descriptor + 1 (0 = the
    // process's own), or a pack, whose entries are then all there is.
    int folder;
    PackArchive* pack;
    PackReader* packFile[DosHandleCount];      // an open entry of the pack
    std::uint32_t packSearch[DosSearchCount];  // a search's next entry + 1; 0 = none
    // The command line as the host gave it.
    int argumentCount;
    const char* const* arguments;
};

struct ClockState {
    std::uint64_t nowNs;  // model time since power-on
    std::uint64_t lastPresentedFrame;
    std::uint64_t limitNs;  // 0: none; past it the host's TimeLimitReached
};

struct RandomState {
    std::uint64_t state;
};

struct Machine;

// What a back end provides. All times are model nanoseconds.
class Host {
public:
    virtual ~Host() = default;
    // Real time elapsed, for back ends that keep pace with a wall clock;
    // a virtual clock returns 0 and lets the model's own time run.
    virtual std::uint64_t WallNs() = 0;
    // Lets model time run on to deadline: sleeps (or jumps a virtual clock),
    // delivering input to the machine as it comes. It may return early right
    // after delivering input (the machine then decides whether to wait on).
    // Sets machine.clock.nowNs.
    virtual void WaitUntil(Machine& machine, std::uint64_t deadlineNs, bool wakeOnInput) = 0;
    // A vertical retrace has begun: show the scan-out if it changed.
    virtual void Present(const Machine& machine) = 0;
    // The BIOS set a video mode (opens or closes a window).
    virtual void VideoModeSet(Machine& machine) = 0;
    virtual bool DisplayPresent() = 0;
    // The console stream: bytes in code page 437 with their attribute.
    // Returns 0 or a DOS error number.
    virtual std::uint16_t ConsoleOutput(const std::uint8_t* bytes, int count, std::uint8_t attribute) = 0;
    // The process ends; the text screen is passed on when the program left
    // it in text mode. Must not return.
    [[noreturn]] virtual void EndProcess(const Machine& machine, std::uint8_t exitCode) = 0;
    // Model time passed clock.limitNs (a virtual clock's run-away guard).
    [[noreturn]] virtual void TimeLimitReached(const Machine& machine) = 0;
};

struct Machine {
    VgaState vga;
    ConsoleState console;
    KeyboardState keyboard;
    DosState dos;
    ClockState clock;
    RandomState random;
    Host* host;
    bool closeRequested;  // the user closed the display window
    bool closing;         // the close handler is running
    void (*closeHandler)();
    // Sees every port write, for tests that check the order of writes.
    void (*portWriteObserver)(void* context, std::uint16_t port, std::uint8_t value);
    void* portWriteContext;
};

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
// memory) and makes it the one the program's calls reach.
void PowerOn(Machine& machine, Host& host, int argumentCount, const char* const* arguments);
Machine& CurrentMachine();
// Gives back the host resources the machine still holds (open files and
// directory searches), as the end of a DOS process does.
void PowerOff(Machine& machine);

// Input from a back end. Scan codes are set 1 make codes.
void KeyboardKeyDown(Machine& machine, std::uint8_t scanCode, std::uint8_t character);
void KeyboardKeyUp(Machine& machine, std::uint8_t scanCode);
void RequestDisplayClose(Machine& machine);

// The display as the CRT controller scans it out: 320 x 200 colour indices.
void ScanOut(const Machine& machine, std::uint8_t indices[200][320]);
// The same as 8-bit RGB, each 6-bit component c stored as (c * 255 + 31) / 63.
void ScanOutRgb(const Machine& machine, std::uint8_t rgb[200][320][3]);
inline std::uint8_t DacTo8Bit(std::uint8_t c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); }

// The attribute byte's colours in PC text order.
inline std::uint8_t AttributeText(std::uint8_t attribute) { return attribute & 0x0F; }
inline std::uint8_t AttributeBackground(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
