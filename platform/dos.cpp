// DOS services of the model over the host's files and directories. The
// current directory is a host folder (the process's own unless the host
// served another) or a pack, whose calls dos_pack.cpp answers.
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
//  18  no more files         the end of a directory search
//  29  write fault           EPIPE, ENOSPC, EIO on a write, other write errors
//  30  read fault            EIO on a read, other read errors
//  31  general failure       anything else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/command_tail.h"
#include "platform/dos_errors.h"
#include "platform/dos_pack.h"
#include "platform/machine.h"
#include "platform/model.h"
#include "platform/pack.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t FirstHandle = 5;  // 0-4 are DOS's standard devices
constexpr std::uint8_t AttributeDirectory = 0x10;
constexpr std::uint8_t AttributeHidden = 0x02;

DosState& Dos() { return CurrentMachine().dos; }

// The slot of an open handle, or -1.
int OpenSlot(std::uint16_t handle) {
    if (handle < FirstHandle || handle >= FirstHandle + DosHandleCount) return -1;
    int slot = handle - FirstHandle;
    return Dos().hostFile[slot] != 0 || Dos().packFile[slot] != nullptr ? slot : -1;
}

int FolderDescriptor() { return Dos().folder != 0 ? Dos().folder - 1 : AT_FDCWD; }

void EndSearch(DosState& dos, int slot) {
    if (dos.hostSearch[slot] != nullptr) closedir(static_cast<DIR*>(dos.hostSearch[slot]));
    dos.hostSearch[slot] = nullptr;
    dos.packSearch[slot] = 0;
}

bool IsHidden(const char* name) { return name[0] == '.'; }

void NoteReadOpen(const Text& name) {
    Dos().lastReadOpenName = name;
    Dos().lastReadOpenNs = CurrentMachine().clock.nowNs;
    ++Dos().readOpens;
}

// Fills the record from the next entry the attribute mask admits.
std::uint16_t NextMatch(DosSearchRecord& record) {
    DIR* dir = static_cast<DIR*>(Dos().hostSearch[record.slot - 1]);
    std::uint8_t wanted = record.attribute;
    for (;;) {
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr) {
            closedir(dir);
            Dos().hostSearch[record.slot - 1] = nullptr;
            record.slot = 0;
            return DosErrorNoMoreFiles;
        }
        const char* name = entry->d_name;
        if (IsHidden(name) && !(wanted & AttributeHidden)) continue;
        struct stat info;
        if (fstatat(dirfd(dir), name, &info, 0) != 0) continue;  // a broken link
        bool isDirectory = S_ISDIR(info.st_mode);
        if (isDirectory && !(wanted & AttributeDirectory)) continue;
        if (!isDirectory && !S_ISREG(info.st_mode)) continue;  // FIFOs, devices, sockets
        record.name = Text{};
        for (const char* c = name; *c != '\0'; ++c) AppendChar(record.name, *c);
        record.size = static_cast<std::uint32_t>(info.st_size);
        return 0;
    }
}

}  // namespace

void CloseHostResources(DosState& dos) {
    for (int i = 0; i < DosHandleCount; ++i) {
        if (dos.hostFile[i] != 0) close(dos.hostFile[i] - 1);
        dos.hostFile[i] = 0;
        if (dos.packFile[i] != nullptr) PackCloseFile(dos, i);
    }
    for (int i = 0; i < DosSearchCount; ++i) EndSearch(dos, i);
    ClosePack(dos.pack);
    dos.pack = nullptr;
    if (dos.folder != 0) close(dos.folder - 1);
    dos.folder = 0;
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
    handle = 0;
    if (name.length == 0) return 2;
    for (int i = 0; i < name.length; ++i)
        if (name.chars[i] == '\0') return 2;
    int slot = -1;
    for (int i = 0; i < DosHandleCount; ++i) {
        if (Dos().hostFile[i] == 0 && Dos().packFile[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return 4;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block the open
    switch (access & 0x03) {
        case 0:
            flags |= O_RDONLY;
            break;
        case 1:
            flags |= O_WRONLY;
            break;
        case 2:
            flags |= O_RDWR;
            break;
        default:
            return 12;  // invalid access code
    }
    if (Dos().pack != nullptr) {
        std::uint16_t error = PackOpenFile(Dos(), slot, name, access);
        if (error == 0) {
            handle = static_cast<std::uint16_t>(FirstHandle + slot);
            NoteReadOpen(name);  // a pack is read-only
        }
        return error;
    }
    CString path = ToCString(name);
    int fd = openat(FolderDescriptor(), path.chars, flags);
    if (fd < 0) return DosErrorFromHost(errno, DosErrorContext::Open);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return 5;
    }
    Dos().hostFile[slot] = fd + 1;
    handle = static_cast<std::uint16_t>(FirstHandle + slot);
    if ((access & 0x03) != 1) NoteReadOpen(name);
    return 0;
}

std::uint16_t DosReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                          std::uint16_t& delivered) {
    delivered = 0;
    int slot = OpenSlot(handle);
    if (slot < 0) return 6;
    if (Dos().packFile[slot] != nullptr) return PackReadFile(Dos(), slot, buffer, count, delivered);
    int fd = Dos().hostFile[slot] - 1;
    for (;;) {
        ssize_t n = read(fd, buffer, count);
        if (n >= 0) {
            delivered = static_cast<std::uint16_t>(n);
            return 0;
        }
        if (errno != EINTR) return DosErrorFromHost(errno, DosErrorContext::Read);
    }
}

std::uint16_t DosCloseFile(std::uint16_t handle) {
    int slot = OpenSlot(handle);
    if (slot < 0) return 6;
    if (Dos().packFile[slot] != nullptr) {
        PackCloseFile(Dos(), slot);
        return 0;
    }
    int fd = Dos().hostFile[slot] - 1;
    Dos().hostFile[slot] = 0;
    if (close(fd) != 0 && errno != EINTR) return DosErrorFromHost(errno, DosErrorContext::Close);
    return 0;
}

// ---- directory search ---------------------------------------------------------

// The search covers the current directory; the pattern's wildcards match
// every name, as ".\*.*" does.
std::uint16_t DosFindFirst(const Text&, std::uint8_t attributes, DosSearchRecord& record) {
    DosState& dos = Dos();
    if (record.slot != 0 && record.slot <= DosSearchCount) EndSearch(dos, record.slot - 1);
    record.slot = 0;
    int slot = -1;
    for (int i = 0; i < DosSearchCount; ++i) {
        if (dos.hostSearch[i] == nullptr && dos.packSearch[i] == 0) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return 4;
    record.attribute = attributes;
    if (dos.pack != nullptr) {
        dos.packSearch[slot] = 1;
        record.slot = static_cast<std::uint8_t>(slot + 1);
        return PackNextMatch(dos, record);
    }
    int listing = openat(FolderDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        std::uint16_t error = errno == EACCES ? 5 : 3;
        if (listing >= 0) close(listing);
        return error;
    }
    dos.hostSearch[slot] = dir;
    record.slot = static_cast<std::uint8_t>(slot + 1);
    return NextMatch(record);
}

std::uint16_t DosFindNext(DosSearchRecord& record) {
    if (record.slot == 0 || record.slot > DosSearchCount) return DosErrorNoMoreFiles;
    if (Dos().packSearch[record.slot - 1] != 0) return PackNextMatch(Dos(), record);
    if (Dos().hostSearch[record.slot - 1] == nullptr) return DosErrorNoMoreFiles;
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
