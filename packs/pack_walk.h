// A single pass through a pack from its start: each entry is listed (and
// named) as the listing does when the walk reaches it, and its bytes can be
// read then, so that nothing is decoded twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packs/pack.h"

struct PackWalk;

// A walk of the pack open as fd. Null when the content is no archive (the
// caller keeps fd); otherwise the walk owns fd.
PackWalk* StartPackWalk(int fd);
// The next entry in archive order; null at the end of the pack, at its room,
// at damage or at the walk's limit (PackListingEndOf says which). A ZIP
// whose central directory cannot be read goes on from its local headers, as
// the listing does.
const PackEntry* NextPackWalkEntry(PackWalk& walk);
// False for an entry whose bytes are another's (a hard link to an entry
// passed before), which the walk cannot read again.
bool PackWalkEntryHasItsBytes(const PackWalk& walk);
// Up to count bytes of the entry last reached, as ReadPackEntry reads them.
long ReadPackWalkEntry(PackWalk& walk, std::uint8_t* buffer, std::size_t count);
// The entries reached so far and, once the walk has stopped, how its
// listing ended (PackListingEndOf, PackListingProblem).
const PackArchive& PackWalkListing(const PackWalk& walk);
void EndPackWalk(PackWalk* walk);
