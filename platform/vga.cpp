// The VGA: Sequencer, Graphics Controller and CRT controller registers, the
// DAC, the four 64 KB planes behind the A000h window, and the scan-out that
// shows them (see the register reference in machine.h).
#include <cstring>

#include "platform/model.h"
#include "platform/pc.h"
#include "platform/ports.h"

namespace {

// Register indices, except for Chain4, which is a bit within the Memory Mode register.
constexpr std::uint8_t SeqMapMask = 0x02;
constexpr std::uint8_t SeqMemoryMode = 0x04;
constexpr std::uint8_t Chain4 = 0x08;
constexpr std::uint8_t CrtcStartHigh = 0x0C;
constexpr std::uint8_t CrtcStartLow = 0x0D;
constexpr std::uint8_t CrtcOffset = 0x13;
constexpr std::uint8_t CrtcUnderline = 0x14;
constexpr std::uint8_t CrtcModeControl = 0x17;
constexpr std::uint8_t GcReadMapSelect = 0x04;

// Write targets 0 to 3 name single planes; these two values sit above them, so one comparison with
// AllPlanes picks out the single-plane case.
constexpr std::uint8_t AllPlanes = 4;
constexpr std::uint8_t OtherTarget = 5;

// Condenses Memory Mode and Map Mask into one number, so that VideoWrite need not test mask bits
// for each byte. Mask 4 gives plane 2, mask 15 gives AllPlanes and mask 3 gives OtherTarget;
// chain-4 overrides the mask.
std::uint8_t WindowWriteTarget(const VgaState& vga) {
    static constexpr std::uint8_t targetOfMask[16] = {5, 0, 1, 5, 2, 5, 5, 5, 3, 5, 5, 5, 5, 5, 5, 4};
    if (vga.sequencer[SeqMemoryMode] & Chain4) return OtherTarget;
    return targetOfMask[vga.sequencer[SeqMapMask] & 0x0F];
}

// The cached target is derived from two of these registers, so it is worked out again after each
// data write. No display change is counted, because ScanOut reads no Sequencer register.
void WriteSequencer(VgaState& vga, std::uint8_t value) {
    vga.sequencer[vga.sequencerIndex] = value;
    vga.windowWriteTarget = WindowWriteTarget(vga);
}

// The index port keeps the whole byte, so the mask here holds the subscript to 0-31. Rewriting the
// same value counts no change.
void WriteCrtc(VgaState& vga, std::uint8_t value) {
    std::uint8_t index = vga.crtcIndex & 0x1F;
    if (vga.crtc[index] != value) {
        vga.crtc[index] = value;
        ++vga.displayChanges;
    }
}

// An entry takes three writes, after which the index moves on, so a run of colours needs only one
// index write. The comparison uses the six bits kept: 0x7F written over a stored 0x3F counts no
// change.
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

// The registers written now and then: mode set-up, start address, reads.
void WriteOtherVgaPort(VgaState& vga, std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case DacWriteIndexPort:
            vga.dacWriteIndex = value;
            // Restarting at the first component keeps an unfinished triple from shifting the
            // colours written next.
            vga.dacComponent = 0;
            break;
        case GraphicsIndexPort:
            vga.graphicsIndex = value & 0x0F;
            break;
        case GraphicsDataPort:
            vga.graphics[vga.graphicsIndex] = value;
            break;
        case CrtcIndexPort:
            vga.crtcIndex = value;
            break;
        case CrtcDataPort:
            WriteCrtc(vga, value);
            break;
        default:
            break;
    }
}

}  // namespace

// The three ports written most (a pixel writes the Sequencer's pair, a fade
// the DAC's data) come first and one by one: in one jump table the ports'
// alternation would make its indirect branch miss.
INLINE_AT_LINK_TIME void WriteVgaPort(VgaState& vga, std::uint16_t port, std::uint8_t value) {
    if (port == SequencerIndexPort) {
        vga.sequencerIndex = value & 0x07;
    } else if (port == SequencerDataPort) {
        WriteSequencer(vga, value);
    } else if (port == DacDataPort) {
        WriteDacData(vga, value);
    } else {
        WriteOtherVgaPort(vga, port, value);
    }
}

void SetGraphicsRegisters(VgaState& vga) {
    vga.sequencer[SeqMapMask] = 0x0F;
    vga.sequencer[SeqMemoryMode] = 0x0E;  // chain-4, odd/even off, extended
    // ScanOut doubles 0x28 to a pitch of 80; shifted left by two for doublewords, that is 320
    // addresses per line.
    vga.crtc[CrtcOffset] = 0x28;
    vga.crtc[CrtcUnderline] = 0x40;  // doubleword addressing
    vga.crtc[CrtcModeControl] = 0xA3;
    vga.crtc[CrtcStartHigh] = 0;
    vga.crtc[CrtcStartLow] = 0;
    vga.graphics[GcReadMapSelect] = 0;
    vga.windowWriteTarget = WindowWriteTarget(vga);
    // planesClear may be true only while all four planes hold zeros; it lets a repeated mode set
    // skip clearing 256 KB.
    if (!vga.planesClear) std::memset(vga.planes, 0, sizeof vga.planes);
    vga.planesClear = true;
}

// Map Mask 3 without chain-4 makes the write target OtherTarget. The planes and planesClear stay
// as they are.
void SetTextRegisters(VgaState& vga) {
    vga.sequencer[SeqMapMask] = 0x03;
    vga.sequencer[SeqMemoryMode] = 0x02;
    vga.crtc[CrtcOffset] = 0x28;
    vga.crtc[CrtcUnderline] = 0x1F;
    vga.crtc[CrtcModeControl] = 0xA3;
    vga.crtc[CrtcStartHigh] = 0;
    vga.crtc[CrtcStartLow] = 0;
    vga.windowWriteTarget = WindowWriteTarget(vga);
}

// ---- the A000h window ---------------------------------------------------------

// Chain-4, or a Map Mask of no plane or of two or three.
void WriteWindowToPlanes(VgaState& vga, std::uint16_t offset, std::uint8_t value) {
    // Dropped even for a zero or an empty mask: a needless false costs one clear, while a wrong
    // true would leave old pixels after the next mode set.
    vga.planesClear = false;
    if (vga.sequencer[SeqMemoryMode] & Chain4) {
        // Chain-4: the offset's low two bits pick the plane.
        vga.planes[offset & 3][offset & 0xFFFC] = value;
        return;
    }
    std::uint8_t mask = vga.sequencer[SeqMapMask];
    if (mask & 1) vga.planes[0][offset] = value;
    if (mask & 2) vga.planes[1][offset] = value;
    if (mask & 4) vga.planes[2][offset] = value;
    if (mask & 8) vga.planes[3][offset] = value;
}

INLINE_AT_LINK_TIME void VideoWrite(std::uint16_t offset, std::uint8_t value) {
    VgaState& vga = CurrentMachine().vga;
    std::uint8_t target = vga.windowWriteTarget;
    if (target < AllPlanes) {
        vga.planes[target][offset] = value;
        vga.planesClear = false;
    } else if (target == AllPlanes) {
        // A zero on clear planes changes nothing.
        if (value != 0 || !vga.planesClear) {
            for (auto& plane : vga.planes) plane[offset] = value;
            vga.planesClear = false;
        }
    } else {
        WriteWindowToPlanes(vga, offset, value);
    }
    // Counted for each write, even one that stores the same byte: a higher count means the picture
    // may have changed.
    ++vga.displayChanges;
}

// Chain-4 reads mirror the write mapping. Otherwise Read Map Select alone picks the plane,
// whatever Map Mask says.
std::uint8_t VideoRead(std::uint16_t offset) {
    const VgaState& vga = CurrentMachine().vga;
    if (vga.sequencer[SeqMemoryMode] & Chain4) return vga.planes[offset & 3][offset & 0xFFFC];
    return vga.planes[vga.graphics[GcReadMapSelect] & 3][offset];
}

// ---- scan-out -------------------------------------------------------------------

void ScanOut(const Machine& m, std::uint8_t indices[200][320]) {
    const VgaState& vga = m.vga;
    if (vga.mode != 0x13) {
        std::memset(indices, 0, 200 * 320);
        return;
    }
    std::uint32_t start = static_cast<std::uint32_t>(vga.crtc[CrtcStartHigh] << 8 | vga.crtc[CrtcStartLow]);
    std::uint32_t pitch = 2u * vga.crtc[CrtcOffset];
    // Doubleword addressing wins over byte addressing; word addressing is what remains.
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
    // Static to keep 64,000 bytes off the stack; calls share it and must not overlap.
    static std::uint8_t indices[200][320];
    ScanOut(m, indices);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 3; ++c) rgb[y][x][c] = DacTo8Bit(m.vga.dac[indices[y][x]][c]);
}
