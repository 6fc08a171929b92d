// A pack: an archive of art files (ZIP, LHA, 7-Zip, RAR, tar and whatever
// else libarchive reads), read as one flat folder. Its entries are listed once,
// in archive order, each under a name of its own; an entry's bytes are decoded
// only as they are read, so an entry that expands to gigabytes costs what its
// reader asks for and no more. Nothing is ever written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Pack;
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
    PackEntryKind kind;      // File: a regular entry; links are Link
};

inline constexpr std::size_t PackNameRoom = 255;
// The listing stops after this many entries, as many as a FAT folder holds.
inline constexpr std::size_t PackEntryRoom = 65536;

// Reads the listing of the archive open as descriptor fd. Returns null when
// the content is no archive libarchive recognises (the caller keeps fd);
// otherwise the pack owns fd.
Pack* OpenPack(int fd);
void ClosePack(Pack* pack);

std::size_t PackEntryCount(const Pack& pack);
const PackEntry& PackEntryAt(const Pack& pack, std::size_t index);
// The entry with exactly this name, or -1.
long FindPackEntry(const Pack& pack, const std::string& name);
// Empty when the listing reached the archive's end (or its room); otherwise
// why it stopped early: the entries before the damage are listed.
const std::string& PackDamage(const Pack& pack);
// Bytes taken from the archive's file so far, by the listing and all readers.
std::uint64_t PackBytesFetched(const Pack& pack);

// A reader of one entry's bytes; the pack must outlive it.
PackReader* OpenPackEntry(Pack& pack, std::size_t index);
// Up to count bytes of the entry; 0 at its end, -1 when the entry cannot be
// decoded (damage, an unsupported method, encryption); once -1, always -1.
long ReadPackEntry(PackReader& reader, std::uint8_t* buffer, std::size_t count);
void ClosePackEntry(PackReader* reader);
