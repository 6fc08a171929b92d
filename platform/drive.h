// The DOS layer's current drive: what its file and directory calls reach. A
// host folder (folder_drive.cpp), a pack (pack_drive.cpp), one file held in
// memory (memory_drive.cpp) and an alias over another drive
// (alias_drive.cpp) are drives; dos.cpp keeps the DOS rules (handles, error
// numbers, the search record, the attribute mask) and reaches every kind
// through this interface alone. Every call returns 0 or a DOS error number.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/sauce.h"
#include "platform/text.h"

inline constexpr std::uint8_t DriveAccessMask = 0x03;  // 0 read, 1 write, 2 both

// A file open on a drive. Deleting it gives back what it holds.
class DriveFile {
public:
    virtual ~DriveFile() = default;
    virtual std::uint16_t Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& delivered) = 0;
    // Gives back what the file holds and says how that went.
    virtual std::uint16_t Close() = 0;
};

// One entry a search of the drive finds.
struct DriveEntry {
    Text name;
    std::uint32_t size = 0;
    bool directory = false;
    bool hidden = false;  // by the drive's own rule for names
};

// A walk over the drive's files and folders, in the drive's order.
class DriveSearch {
public:
    virtual ~DriveSearch() = default;
    // The next entry; DosErrorNoMoreFiles at the end.
    virtual std::uint16_t Next(DriveEntry& entry) = 0;
};

class Drive {
public:
    virtual ~Drive() = default;
    // Opens the named file for the access code's reading or writing (the
    // code is 0, 1 or 2): file is set when 0 is returned.
    virtual std::uint16_t Open(const Text& name, std::uint8_t access, DriveFile*& file) = 0;
    virtual std::uint16_t StartSearch(DriveSearch*& search) = 0;
    // The SAUCE record at the end of the named file, read through the drive;
    // not present when the file has none or cannot be read.
    virtual SauceRecord ReadSauce(const Text& name) = 0;
    // The name of the file that name opens, as a window or a picture shows
    // it: the name itself, unless it is an alias.
    virtual Text RealName(const Text& name) { return name; }
};

// One file held in memory (what the reader of a pack entry got of it), for a
// run that views that file alone (memory_drive.cpp).
struct HeldFile {
    std::string name;
    std::string bytes;
    bool faultAfter = false;  // reading on past the bytes meets a read fault
    // The file's last SauceTailRoom bytes (all of it when shorter), for its
    // SAUCE record; empty when not known.
    std::string tail;
};
Drive* NewMemoryDrive(HeldFile file);

// The drive, under which alias opens target too (and RealName gives
// target); the new drive owns drive.
Drive* WithAlias(Drive* drive, const Text& alias, const Text& target);
// The name with every byte that a DOS command line would split at
// (EndsAnArgument) made a "_": an alias for a name that the command line
// cannot carry.
Text CarriableName(const Text& name);

// The process's own current directory, the drive of a run that was served
// no other. It is never deleted.
Drive& ProcessDirectoryDrive();

// A drive that the path names (info is its stat), or null when it names no
// drive of that kind. problem is set for a drive that is served although
// part of it cannot be read.
using DriveOpener = Drive*(const char* path, const struct stat& info, std::string& problem);
