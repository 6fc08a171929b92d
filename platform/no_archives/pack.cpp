// The pack reader of a build without libarchive (the web page): no content
// is recognised as a pack, so an archive is a file like any other. Without a
// PackArchive none of the other calls can be reached.
#include "platform/pack.h"

PackArchive* OpenPack(int) { return nullptr; }

void ClosePack(PackArchive*) {}

std::size_t PackEntryCount(const PackArchive&) { __builtin_trap(); }
const PackEntry& PackEntryAt(const PackArchive&, std::size_t) { __builtin_trap(); }
long FindPackEntry(const PackArchive&, const std::string&) { __builtin_trap(); }
PackListingEnd PackListingEndOf(const PackArchive&) { __builtin_trap(); }
const std::string& PackDamage(const PackArchive&) { __builtin_trap(); }
std::string PackListingProblem(const PackArchive&) { __builtin_trap(); }
std::uint64_t PackBytesFetched(const PackArchive&) { __builtin_trap(); }
PackReader* OpenPackEntry(PackArchive&, std::size_t) { __builtin_trap(); }
long ReadPackEntry(PackReader&, std::uint8_t*, std::size_t) { __builtin_trap(); }
void ClosePackEntry(PackReader*) {}
