// A pack: an archive of art files (ZIP, LHA, 7-Zip, RAR, tar and whatever
// else libarchive reads), read as one flat list of named entries. Its
// entries are listed once, in archive order, each under a name of its own;
// an entry's bytes are decoded only as they are read, so an entry that
// expands to gigabytes costs what its reader asks for and no more. Nothing
// is ever written. The PC model's pack drive serves a pack to the program
// (platform/pack_drive.cpp); the hosts read packs too (pack_walk.h walks one
// in a single pass).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PackArchive;
struct PackReader;

enum class PackEntryKind : std::uint8_t { File, Folder, Link, Other };

struct PackEntry {
    // The entry's path inside the pack as UTF-8 (names without ZIP's UTF-8
    // flag are code page 437 and converted), made unique within the pack and
    // at most PackNameRoom bytes long: a longer name is cut, and a name met
    // before, or an empty one, gets "~" and a number.
    std::string name;
    std::string storedName;  // the path as the archive gives it
    std::uint64_t size;      // 0 when the archive does not say
    PackEntryKind kind;      // File: a regular entry, or a hard link to one; other links are Link
};

inline constexpr std::size_t PackNameRoom = 255;
// The listing stops after this many entries, as many as a FAT folder holds.
inline constexpr std::size_t PackEntryRoom = 65536;
// A walk through the pack from its start (the listing, or the way to an
// entry) decodes at most this many bytes: a solid pack, a compressed tar or
// an entry of unknown length has to be decoded to reach what lies behind it.
// Past it the listing stops: a limit met, not damage.
inline constexpr std::uint64_t PackWalkRoom = 256ull << 20;

// The longest start of a name that fits room bytes without cutting a UTF-8
// sequence in two.
inline std::string FittedUtf8(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// Reads the listing of the archive open as descriptor fd. Returns null when
// the content is no archive libarchive recognises, or when libarchive cannot
// be loaded (the caller keeps fd); otherwise the pack owns fd.
PackArchive* OpenPack(int fd);
void ClosePack(PackArchive* pack);

std::size_t PackEntryCount(const PackArchive& pack);
const PackEntry& PackEntryAt(const PackArchive& pack, std::size_t index);
// The entry named exactly so; -1 when none is.
long FindPackEntryNamed(const PackArchive& pack, const std::string& name);

// How the listing ended: at the archive's end or at PackEntryRoom
// (Complete), at damage, or at PackWalkRoom (Limit). The entries before
// damage or the limit are listed.
enum class PackListingEnd : std::uint8_t { Complete, Damage, Limit };
PackListingEnd PackListingEndOf(const PackArchive& pack);
// Why damage stopped the listing; empty when it did not.
const std::string& PackDamage(const PackArchive& pack);
// The line that tells a user why the listing stopped early, empty when it did
// not: "the pack cannot be read past entry 3: WHY" at damage, "the listing
// stops before entry 4: it expands past 256 MiB" at the limit (entries counted
// from 1; the one named is the first not listed).
std::string PackListingProblem(const PackArchive& pack);
// Bytes taken from the archive's file so far, by the listing and all readers.
std::uint64_t PackBytesFetched(const PackArchive& pack);

// A reader of one entry's bytes; the pack must outlive it.
PackReader* OpenPackEntry(PackArchive& pack, std::size_t index);
// Up to count bytes of the entry; 0 at its end, -1 when the entry cannot be
// decoded (damage, an unsupported method, encryption); once -1, always -1.
long ReadPackEntry(PackReader& reader, std::uint8_t* buffer, std::size_t count);
void ClosePackEntry(PackReader* reader);

// Whether bytes (the start of a file) are recognised as an archive, as
// OpenPack recognises a file's content.
bool BytesArePack(const std::string& bytes);
