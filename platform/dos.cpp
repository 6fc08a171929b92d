// DOS services of the model: memory, files, directory searches, time and
// the command line. Files and searches go to the current drive (drive.h):
// the process's current directory unless the host served another.
//
// Host errors become DOS error numbers:
//   2  file not found        ENOENT
//   3  path not found        ENOTDIR, ENAMETOOLONG, ELOOP
//   4  too many open files   EMFILE, ENFILE, or no free handle
//   5  access denied         EACCES, EPERM, EISDIR, EROFS, ETXTBSY, and any
//                            entry that is not a regular file
//   6  invalid handle        EBADF, or a handle that is not open
//   8  insufficient memory   ENOMEM
//   9  invalid memory block  freeing a block that is not held
//  12  invalid access code   an access code above 2
//  18  no more files         the end of a directory search
//  29  write fault           EPIPE, ENOSPC, EIO on a write, other write errors
//  30  read fault            EIO on a read, other read errors
//  31  general failure       anything else
#include <cerrno>
#include <cstring>

#include "platform/command_tail.h"
#include "platform/dos_errors.h"
#include "platform/drive.h"
#include "platform/machine.h"
#include "platform/model.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t FirstHandle = 5;  // 0-4 are DOS's standard devices
constexpr std::uint8_t AttributeDirectory = 0x10;
constexpr std::uint8_t AttributeHidden = 0x02;
constexpr std::uint8_t InvalidAccessCode = 12;

DosState& Dos() { return CurrentMachine().dos; }

// The open file of a handle, or null.
DriveFile* OpenFile(std::uint16_t handle) {
    if (handle < FirstHandle || handle >= FirstHandle + DosHandleCount) return nullptr;
    return Dos().files[handle - FirstHandle];
}

void EndSearch(DosState& dos, int slot) {
    delete dos.searches[slot];
    dos.searches[slot] = nullptr;
}

// Fills the record from the next entry the attribute mask admits.
std::uint16_t NextMatch(DosSearchRecord& record) {
    DosState& dos = Dos();
    DriveEntry entry;
    for (;;) {
        std::uint16_t error = dos.searches[record.slot - 1]->Next(entry);
        if (error != 0) {
            EndSearch(dos, record.slot - 1);
            record.slot = 0;
            return error;
        }
        if (entry.hidden && !(record.attribute & AttributeHidden)) continue;
        if (entry.directory && !(record.attribute & AttributeDirectory)) continue;
        record.name = entry.name;
        record.size = entry.size;
        return 0;
    }
}

}  // namespace

Drive& CurrentDrive(const DosState& dos) {
    return dos.drive != nullptr ? *dos.drive : ProcessDirectoryDrive();
}

void CloseHostResources(DosState& dos) {
    for (DriveFile*& file : dos.files) {
        delete file;
        file = nullptr;
    }
    for (int i = 0; i < DosSearchCount; ++i) EndSearch(dos, i);
    delete dos.drive;
    dos.drive = nullptr;
}

std::uint16_t DosErrorFromHost(int hostError, DosErrorContext context) {
    switch (hostError) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return 5;
        case EBADF:
            return 6;
        case ENOMEM:
            return 8;
        case EPIPE:
        case ENOSPC:
            return 29;
        default:
            break;
    }
    if (context == DosErrorContext::Write) return 29;
    if (context == DosErrorContext::Read) return 30;
    return 31;
}

// ---- memory -------------------------------------------------------------------

std::uint16_t DosAllocateMemory(std::uint16_t paragraphs, std::uint16_t& segment) {
    DosState& dos = Dos();
    // First fit between the blocks already held.
    std::uint32_t candidate = dos.firstFreeSegment;
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < 16; ++i) {
            std::uint32_t start = dos.blockSegment[i];
            std::uint32_t end = start + dos.blockParagraphs[i];
            if (start != 0 && candidate < end && start < candidate + paragraphs) {
                candidate = end;
                moved = true;
            }
        }
    }
    if (candidate + paragraphs > dos.lastSegment) {
        segment = 0;
        return 8;
    }
    for (int i = 0; i < 16; ++i) {
        if (dos.blockSegment[i] == 0) {
            dos.blockSegment[i] = static_cast<std::uint16_t>(candidate);
            dos.blockParagraphs[i] = paragraphs;
            segment = static_cast<std::uint16_t>(candidate);
            return 0;
        }
    }
    segment = 0;
    return 8;
}

std::uint16_t DosFreeMemory(std::uint16_t segment) {
    DosState& dos = Dos();
    for (int i = 0; i < 16; ++i) {
        if (segment != 0 && dos.blockSegment[i] == segment) {
            dos.blockSegment[i] = 0;
            dos.blockParagraphs[i] = 0;
            return 0;
        }
    }
    return 9;
}

// ---- files --------------------------------------------------------------------

std::uint16_t DosOpenFile(const Text& name, std::uint8_t access, std::uint16_t& handle) {
    DosState& dos = Dos();
    handle = 0;
    if (name.length == 0) return 2;
    for (int i = 0; i < name.length; ++i)
        if (name.chars[i] == '\0') return 2;
    int slot = 0;
    while (slot < DosHandleCount && dos.files[slot] != nullptr) ++slot;
    if (slot == DosHandleCount) return 4;
    if ((access & DriveAccessMask) == DriveAccessMask) return InvalidAccessCode;
    std::uint16_t error = CurrentDrive(dos).Open(name, access, dos.files[slot]);
    if (error != 0) return error;
    handle = static_cast<std::uint16_t>(FirstHandle + slot);
    return 0;
}

std::uint16_t DosReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                          std::uint16_t& delivered) {
    delivered = 0;
    DriveFile* file = OpenFile(handle);
    if (file == nullptr) return 6;
    return file->Read(buffer, count, delivered);
}

std::uint16_t DosCloseFile(std::uint16_t handle) {
    DriveFile* file = OpenFile(handle);
    if (file == nullptr) return 6;
    Dos().files[handle - FirstHandle] = nullptr;
    std::uint16_t error = file->Close();
    delete file;
    return error;
}

// ---- directory search ---------------------------------------------------------

// The search covers the current directory; the pattern's wildcards match
// every name, as ".\*.*" does.
std::uint16_t DosFindFirst(const Text&, std::uint8_t attributes, DosSearchRecord& record) {
    DosState& dos = Dos();
    if (record.slot != 0 && record.slot <= DosSearchCount) EndSearch(dos, record.slot - 1);
    record.slot = 0;
    int slot = 0;
    while (slot < DosSearchCount && dos.searches[slot] != nullptr) ++slot;
    if (slot == DosSearchCount) return 4;
    record.attribute = attributes;
    std::uint16_t error = CurrentDrive(dos).StartSearch(dos.searches[slot]);
    if (error != 0) return error;
    record.slot = static_cast<std::uint8_t>(slot + 1);
    return NextMatch(record);
}

std::uint16_t DosFindNext(DosSearchRecord& record) {
    if (record.slot == 0 || record.slot > DosSearchCount) return DosErrorNoMoreFiles;
    if (Dos().searches[record.slot - 1] == nullptr) return DosErrorNoMoreFiles;
    return NextMatch(record);
}

// ---- time and the command line --------------------------------------------------

// The time of day follows the machine's one clock from the time of day the
// host set at power-on.
DosTime DosGetTime() {
    const ClockState& clock = CurrentMachine().clock;
    std::uint64_t ns = (clock.timeOfDayAtPowerOnNs + clock.nowNs) % NsPerDay;
    std::uint64_t hundredths = ns / 10000000;
    return {static_cast<std::uint8_t>(hundredths / 360000), static_cast<std::uint8_t>(hundredths / 6000 % 60),
            static_cast<std::uint8_t>(hundredths / 100 % 60), static_cast<std::uint8_t>(hundredths % 100)};
}

// The command tail is the host's arguments joined by spaces.
void SearchCommandTail(ArgumentSearch& search) {
    const DosState& dos = Dos();
    for (int a = 1; a < dos.argumentCount; ++a) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(dos.arguments[a]);
        SearchTailPiece(search, bytes, static_cast<int>(std::strlen(dos.arguments[a])));
    }
}
