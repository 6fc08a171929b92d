// DOS's services (interrupt 21h) as the program's calls reach them: memory
// blocks, files, the directory search, the time, the command line and the
// end of the process, with the run-time error report.
#include "hosts/dos/dos_host.h"
#include "hosts/dos/real_mode.h"
#include "platform/command_tail.h"
#include "platform/error_report.h"
#include "platform/pc.h"

namespace {

// A failed call sets carry with the error number in AX.
std::uint16_t ErrorOf(const Registers& r) { return r.carry ? r.ax : 0; }

std::uint16_t Call(Registers& r) {
    Interrupt<0x21>(r);
    return ErrorOf(r);
}

// The disk transfer area of a directory search: DOS keeps its own state in
// the first 21 bytes, then the entry found.
struct SearchArea {
    std::uint8_t reserved[21];
    std::uint8_t attribute;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];  // 8.3, zero-terminated
} __attribute__((packed));
static_assert(sizeof(SearchArea) == 43);

constexpr int SearchSlots = 4;
SearchArea SearchAreas[SearchSlots];
bool SearchInUse[SearchSlots];

void SetTransferArea(SearchArea& area) {
    Registers r;
    r.ax = 0x1A00;
    r.dx = DataOffset(&area);
    Interrupt<0x21>(r);
}

std::uint16_t TakeFound(std::uint16_t error, DosSearchRecord& record) {
    if (error != 0) {
        SearchInUse[record.slot - 1] = false;
        record.slot = 0;
        return error;
    }
    const SearchArea& area = SearchAreas[record.slot - 1];
    record.attribute = area.attribute;
    record.size = area.size;
    record.name = Text{};
    for (int i = 0; i < FoundNameLength && area.name[i] != '\0'; ++i) AppendChar(record.name, area.name[i]);
    return 0;
}

void WriteStandardOutput(const char* bytes, std::uint16_t count) {
    Registers r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = count;
    r.dx = DataOffset(bytes);
    Interrupt<0x21>(r);
}

// The command tail's bytes (without the length byte and the CR).
int TailLength() {
    int length = DosCommandTail[0];
    return length < 127 ? length : 127;
}

}  // namespace

// ---- memory blocks --------------------------------------------------------------

std::uint16_t DosAllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment) {
    Registers r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    std::uint16_t error = Call(r);
    segment = error == 0 ? r.ax : 0;
    return error;
}

std::uint16_t DosFreeMemory(std::uint16_t segment) {
    std::uint16_t ax = 0x4900;
    bool carry;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w2, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax), "=@ccc"(carry)
        : "r"(segment)
        : "memory");
    return carry ? ax : 0;
}

// ---- files ------------------------------------------------------------------------

std::uint16_t DosOpenFile(const Text& name, std::uint8_t access, std::uint16_t& handle) {
    CString path = ToCString(name);
    Registers r;
    r.ax = static_cast<std::uint16_t>(0x3D00 | access);
    r.dx = DataOffset(path.chars);
    std::uint16_t error = Call(r);
    handle = error == 0 ? r.ax : 0;
    return error;
}

std::uint16_t DosReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                          std::uint16_t& delivered) {
    Registers r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.dx = DataOffset(buffer);
    std::uint16_t error = Call(r);
    delivered = error == 0 ? r.ax : 0;
    return error;
}

std::uint16_t DosCloseFile(std::uint16_t handle) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = handle;
    return Call(r);
}

// ---- directory search ---------------------------------------------------------------

// Each open search has a transfer area of its own, named by the record's slot.
std::uint16_t DosFindFirst(const Text& pattern, std::uint8_t attributes, DosSearchRecord& record) {
    if (record.slot != 0 && record.slot <= SearchSlots) SearchInUse[record.slot - 1] = false;
    record.slot = 0;
    for (int i = 0; i < SearchSlots && record.slot == 0; ++i)
        if (!SearchInUse[i]) record.slot = static_cast<std::uint8_t>(i + 1);
    if (record.slot == 0) return 4;
    SearchInUse[record.slot - 1] = true;
    SetTransferArea(SearchAreas[record.slot - 1]);
    CString path = ToCString(pattern);
    Registers r;
    r.ax = 0x4E00;
    r.cx = attributes;
    r.dx = DataOffset(path.chars);
    return TakeFound(Call(r), record);
}

std::uint16_t DosFindNext(DosSearchRecord& record) {
    if (record.slot == 0 || record.slot > SearchSlots || !SearchInUse[record.slot - 1])
        return DosErrorNoMoreFiles;
    SetTransferArea(SearchAreas[record.slot - 1]);
    Registers r;
    r.ax = 0x4F00;
    return TakeFound(Call(r), record);
}

// ---- time and the command line ----------------------------------------------------------

DosTime DosGetTime() {
    Registers r;
    r.ax = 0x2C00;
    Interrupt<0x21>(r);
    return {static_cast<std::uint8_t>(r.cx >> 8), static_cast<std::uint8_t>(r.cx & 0xFF),
            static_cast<std::uint8_t>(r.dx >> 8), static_cast<std::uint8_t>(r.dx & 0xFF)};
}

void SearchCommandTail(ArgumentSearch& search) { SearchTailPiece(search, DosCommandTail + 1, TailLength()); }

// ---- the end ----------------------------------------------------------------------------

void DosEndProcess(std::uint8_t exitCode) {
    Registers r;
    r.ax = static_cast<std::uint16_t>(0x4C00 | exitCode);
    Interrupt<0x21>(r);
    __builtin_unreachable();
}

// The report goes through DOS's standard output, whatever the display shows.
void RunTimeError(std::uint16_t errorNumber, const char* location) {
    const ErrorReport report = RunTimeErrorReport(errorNumber, location);
    WriteStandardOutput(report.bytes, report.length);
    DosEndProcess(static_cast<std::uint8_t>(errorNumber & 0xFF));
}
