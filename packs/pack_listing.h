// The listing of a pack: one walk from header to header, each entry named
// uniquely as it is met and hard links resolved, within the walk's limits
// (PackEntryRoom entries, PackWalkRoom bytes decoded). What every reader of
// a pack shares: the random-access reader (pack_archive.cpp,
// pack_reader.cpp) and the single-pass walk (pack_walk.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "packs/pack.h"
#include "packs/pack_source.h"

// What one walk through the archive's headers found.
struct PackListing {
    std::vector<PackEntry> entries;  // entry i is the walk's header i
    // The entry whose bytes entry i reads: itself, or for a hard link the
    // entry it links to.
    std::vector<std::size_t> bytesOf;
    std::unordered_map<std::string, std::size_t> byName;
    PackListingEnd end = PackListingEnd::Complete;
    std::string why;
};

struct PackArchive {
    PackBytes bytes;
    // Read by walking a ZIP's local headers, as its central directory could
    // not be read (centralDirectoryDamage says why).
    bool localHeaders = false;
    std::string centralDirectoryDamage;
    PackListing listing;
    std::string damage;  // listing.why when the listing ended at damage
};

// A walk from header to header, which decodes at most PackWalkRoom bytes.
class HeaderWalk {
public:
    explicit HeaderWalk(archive* a) : a_(a) {}

    // Moves to the next header: true with the header; false at the archive's
    // end (end stays Complete), at damage or at the walk's limit (end says
    // which, why says what).
    bool Next(archive_entry*& header, PackListingEnd& end, std::string& why);
    // Bytes of the entry in hand decoded by a reader count as passed.
    void CountRead(std::size_t bytes) { decoded_ += bytes; }

private:
    bool DecodePast(PackListingEnd& end, std::string& why);
    std::uint64_t Cost() const;

    archive* a_;
    archive_entry* header_ = nullptr;
    std::uint64_t decoded_ = 0;
};

// Names every entry uniquely as it is listed, in constant time for each: a
// name met before gets "~2", "~3", ..., an empty one "~1", each cut to fit
// PackNameRoom with its suffix. The next number to try is kept for each run
// of candidates (the cut name and the number's digits), so that no number is
// tried twice.
class UniqueNamer {
public:
    explicit UniqueNamer(const std::unordered_map<std::string, std::size_t>& taken) : taken_(taken) {}
    std::string NameFor(const std::string& stored);

private:
    const std::unordered_map<std::string, std::size_t>& taken_;
    std::unordered_map<std::string, std::size_t> nextNumber_;
};

// Lists a walk's headers one after another, up to PackEntryRoom of them.
class Lister {
public:
    Lister(PackListing& listing, archive* a) : listing_(listing), walk_(a), namer_(listing.byName) {}

    // Lists the next header; false at the archive's end, at the room, at
    // damage or at the walk's limit (the listing's end says which).
    bool Next();
    // Bytes of the entry in hand decoded by a reader count as passed.
    void CountRead(std::size_t bytes) { walk_.CountRead(bytes); }
    // Goes on over a fresh reader of the same pack: the headers listed so
    // far are passed again, unlisted. False when they cannot be reached.
    bool Restart(archive* a);

private:
    void ResolveHardLink(PackEntry& entry, const char* linked, std::size_t& bytesOf) const;

    PackListing& listing_;
    HeaderWalk walk_;
    UniqueNamer namer_;
    std::unordered_map<std::string, std::size_t> lastByStoredName_;  // what a hard link names
};

// Lists the pack from its start into listing; false when the content is not
// recognised. A ZIP whose central directory cannot be read is listed again
// from its local headers (pack.localHeaders then says so).
bool ListPack(PackArchive& pack, bool localHeaders, PackListing& listing);
