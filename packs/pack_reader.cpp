// The random-access reader of one entry of an open pack: a fresh libarchive
// reader walked from the pack's start to the entry, then its bytes as they
// are decoded.
#include "packs/archive_environment.h"
#include "packs/pack.h"
#include "packs/pack_listing.h"

struct PackReader {
    PackArchive* pack = nullptr;
    std::size_t index = 0;  // the entry whose bytes are read
    archive* reader = nullptr;
    bool started = false;
    bool failed = false;
    Source source;
};

namespace {

// Walks a fresh reader to the entry's header, checking that the archive
// still holds the entry that was listed there.
bool ReachEntry(PackReader& r) {
    Utf8Names names;
    r.source.bytes = &r.pack->bytes;
    r.reader = OpenArchive(r.source, r.pack->localHeaders);
    if (r.reader == nullptr) return false;
    HeaderWalk walk(r.reader);
    archive_entry* header = nullptr;
    PackListingEnd end = PackListingEnd::Complete;
    std::string why;
    for (std::size_t i = 0; i <= r.index; ++i)
        if (!walk.Next(header, end, why)) return false;
    const char* stored = Archive().archive_entry_pathname(header);
    return r.pack->listing.entries[r.index].storedName == (stored != nullptr ? stored : "");
}

}  // namespace

PackReader* OpenPackEntry(PackArchive& pack, std::size_t index) {
    PackReader* reader = new PackReader;
    reader->pack = &pack;
    reader->index = pack.listing.bytesOf[index];
    return reader;
}

long ReadPackEntry(PackReader& r, std::uint8_t* buffer, std::size_t count) {
    if (!r.started) {
        r.started = true;
        r.failed = !ReachEntry(r);
    }
    if (r.failed) return -1;
    la_ssize_t n = Archive().archive_read_data(r.reader, buffer, count);
    if (n < 0) {
        r.failed = true;
        return -1;
    }
    return static_cast<long>(n);
}

void ClosePackEntry(PackReader* reader) {
    if (reader == nullptr) return;
    if (reader->reader != nullptr) Archive().archive_read_free(reader->reader);
    delete reader;
}
