#include "packs/pack_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "packs/archive_environment.h"
#include "packs/pack_listing.h"

namespace {

// The bytes of the entry in hand as the walk decodes them, block by block:
// the block being read and the zeros of a gap before it.
struct EntryBlocks {
    const std::uint8_t* block = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::uint64_t gap = 0;
    std::uint64_t position = 0;  // bytes of the entry read so far
    bool ended = false;
    bool failed = false;  // a read failed: the reader goes on from a fresh start
    // Whether anything of the entry was read (or tried).
    bool Touched() const { return block != nullptr || ended || failed; }
};

}  // namespace

struct PackWalk {
    PackArchive pack;  // pack.listing: the entries reached so far
    Source source;
    archive* reader = nullptr;
    std::unique_ptr<Lister> lister;  // null once the reader cannot go on
    bool started = false;
    bool atEntry = false;
    EntryBlocks inHand;
};

namespace {

void ListFromStart(PackWalk& walk, bool localHeaders) {
    walk.lister.reset();
    if (walk.reader != nullptr) Archive().archive_read_free(walk.reader);
    walk.source.offset = 0;
    walk.reader = OpenArchive(walk.source, localHeaders);
    if (walk.reader != nullptr) walk.lister = std::make_unique<Lister>(walk.pack.listing, walk.reader);
}

// A ZIP is read from its central directory or, when that cannot be read,
// from its local headers, as the listing chooses (it decodes no entry to
// choose); the walk then starts again from its local headers.
void ChooseZipReading(PackWalk& walk) {
    PackListing chosen;
    if (!ListPack(walk.pack, false, chosen) || !walk.pack.localHeaders) return;
    walk.pack.listing = PackListing{};
    ListFromStart(walk, true);
}

// After a read fault the reader may be unable to go on, though the listing
// goes on past that entry: a fresh reader is walked to where it was.
bool RestartAfterFault(PackWalk& walk) {
    Archive().archive_read_free(walk.reader);
    walk.source.offset = 0;
    walk.reader = OpenArchive(walk.source, walk.pack.localHeaders);
    if (walk.reader != nullptr && walk.lister->Restart(walk.reader)) return true;
    walk.lister.reset();
    PackListing& listing = walk.pack.listing;
    listing.end = PackListingEnd::Damage;
    listing.why = "the pack cannot be read again after entry " + std::to_string(listing.entries.size());
    return false;
}

bool ListNext(PackWalk& walk) { return walk.lister != nullptr && walk.lister->Next(); }

// Damage met right after reading an entry may be of that reading, which the
// listing does not do: the walk then goes on from a fresh reader, as the
// listing goes on without reading.
bool GoOnPastDamageOfReading(PackWalk& walk) {
    PackListing& listing = walk.pack.listing;
    if (walk.lister == nullptr || listing.end != PackListingEnd::Damage) return false;
    listing.end = PackListingEnd::Complete;
    listing.why.clear();
    return RestartAfterFault(walk) && ListNext(walk);
}

}  // namespace

PackWalk* StartPackWalk(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Archive().loaded) return nullptr;
    LookUpTimeZoneOnce();
    auto walk = std::make_unique<PackWalk>();
    walk->pack.bytes.fd = fd;
    walk->pack.bytes.size = static_cast<std::uint64_t>(info.st_size);
    walk->source.bytes = &walk->pack.bytes;
    Utf8Names names;
    ListFromStart(*walk, false);
    if (walk->reader == nullptr) return nullptr;
    return walk.release();
}

const PackEntry* NextPackWalkEntry(PackWalk& walk) {
    Utf8Names names;
    bool read = walk.inHand.Touched();
    bool faulted = walk.inHand.failed;
    if (faulted && walk.lister != nullptr) RestartAfterFault(walk);
    walk.inHand = EntryBlocks{};
    walk.atEntry = ListNext(walk);
    if (!walk.atEntry && read && !faulted) walk.atEntry = GoOnPastDamageOfReading(walk);
    if (!walk.started) {
        walk.started = true;  // the format is known at the first header
        if (IsZip(walk.reader)) {
            ChooseZipReading(walk);
            if (walk.pack.localHeaders) walk.atEntry = ListNext(walk);
        }
    }
    if (walk.atEntry) return &walk.pack.listing.entries.back();
    PackListing& listing = walk.pack.listing;
    if (walk.pack.localHeaders && listing.end == PackListingEnd::Complete)
        listing.end = PackListingEnd::Damage;
    return nullptr;
}

bool PackWalkEntryHasItsBytes(const PackWalk& walk) {
    const PackListing& listing = walk.pack.listing;
    return walk.atEntry && listing.bytesOf.back() == listing.entries.size() - 1;
}

namespace {

// Takes the entry's next block from the reader; false when it fails.
bool TakeBlock(PackWalk& walk) {
    EntryBlocks& in = walk.inHand;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int result = Archive().archive_read_data_block(walk.reader, &block, &size, &offset);
    if (result < ARCHIVE_WARN) {
        in.failed = true;
        return false;
    }
    in.ended = result == ARCHIVE_EOF;
    in.block = static_cast<const std::uint8_t*>(block);
    in.size = in.ended ? 0 : size;
    in.at = 0;
    in.gap = offset > 0 && static_cast<std::uint64_t>(offset) > in.position
                 ? static_cast<std::uint64_t>(offset) - in.position
                 : 0;
    walk.lister->CountRead(in.size);
    return true;
}

}  // namespace

// The entry's bytes come block by block, as the walk decodes an entry it
// passes, so that reading part of an entry and passing the rest meet the
// same damage as passing it whole; a gap between blocks reads as zeros. A
// block can be empty before the entry's end (a decoder handed the last byte
// or two of the pack's block read gives nothing yet): only the end ends it.
long ReadPackWalkEntry(PackWalk& walk, std::uint8_t* buffer, std::size_t count) {
    EntryBlocks& in = walk.inHand;
    if (!walk.atEntry || in.failed) return -1;
    while (in.gap == 0 && in.at == in.size && !in.ended)
        if (!TakeBlock(walk)) return -1;
    std::size_t n = 0;
    if (in.gap > 0) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(in.gap, count));
        std::memset(buffer, 0, n);
        in.gap -= n;
    } else {
        n = std::min(count, in.size - in.at);
        if (n > 0) std::memcpy(buffer, in.block + in.at, n);
        in.at += n;
    }
    in.position += n;
    return static_cast<long>(n);
}

const PackArchive& PackWalkListing(const PackWalk& walk) { return walk.pack; }

void EndPackWalk(PackWalk* walk) {
    if (walk == nullptr) return;
    walk->lister.reset();
    if (walk->reader != nullptr) Archive().archive_read_free(walk->reader);
    close(walk->pack.bytes.fd);
    delete walk;
}
