#include "packs/pack_listing.h"

#include <memory>
#include <utility>

#include "packs/archive_environment.h"

namespace {

// A hard link is a Link whatever type its header gives (a tar's has none).
PackEntryKind KindOf(archive_entry* header) {
    if (Archive().archive_entry_hardlink(header) != nullptr) return PackEntryKind::Link;
    switch (Archive().archive_entry_filetype(header)) {
        case AE_IFREG:
            return PackEntryKind::File;
        case AE_IFDIR:
            return PackEntryKind::Folder;
        case AE_IFLNK:
            return PackEntryKind::Link;
        default:
            return PackEntryKind::Other;
    }
}

bool WholePackCompressed(archive* a) { return Archive().archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE; }

// An entry inside a compressed stream around the whole pack (a .tar.gz), an
// entry of a format whose entries may share one compressed stream (a solid
// pack) and an entry of unknown length can be passed only by decoding it.
// That is done here, counted, rather than inside libarchive's skip.
bool MustDecodeToPass(archive* a, archive_entry* header) {
    if (WholePackCompressed(a)) return true;
    switch (Archive().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_7ZIP:
        case ARCHIVE_FORMAT_RAR:
        case ARCHIVE_FORMAT_RAR_V5:
        case ARCHIVE_FORMAT_CAB:
            return true;
        default:
            return !Archive().archive_entry_size_is_set(header);
    }
}

std::string ErrorOf(archive* a) {
    const char* why = Archive().archive_error_string(a);
    return why != nullptr ? why : "damaged";
}

bool Stop(PackListingEnd kind, std::string what, PackListingEnd& end, std::string& why) {
    end = kind;
    why = std::move(what);
    return false;
}

std::string TooCostly() { return "it expands past " + std::to_string(PackWalkRoom >> 20) + " MiB"; }

}  // namespace

bool HeaderWalk::Next(archive_entry*& header, PackListingEnd& end, std::string& why) {
    if (header_ != nullptr && MustDecodeToPass(a_, header_) && !DecodePast(end, why)) return false;
    int result = Archive().archive_read_next_header(a_, &header_);
    if (result == ARCHIVE_EOF) return false;
    if (result < ARCHIVE_WARN) return Stop(PackListingEnd::Damage, ErrorOf(a_), end, why);
    if (Cost() > PackWalkRoom) return Stop(PackListingEnd::Limit, TooCostly(), end, why);
    header = header_;
    return true;
}

bool HeaderWalk::DecodePast(PackListingEnd& end, std::string& why) {
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int result = Archive().archive_read_data_block(a_, &block, &size, &offset);
        if (result == ARCHIVE_EOF) return true;
        if (result < ARCHIVE_WARN) return Stop(PackListingEnd::Damage, ErrorOf(a_), end, why);
        decoded_ += size;
        if (Cost() > PackWalkRoom) return Stop(PackListingEnd::Limit, TooCostly(), end, why);
    }
}

// Bytes decoded so far: the entries passed, or, in a compressed stream
// around the whole pack, all of that stream read, headers included.
std::uint64_t HeaderWalk::Cost() const {
    std::uint64_t stream = 0;
    if (WholePackCompressed(a_)) {
        la_int64_t bytes = Archive().archive_filter_bytes(a_, 0);
        stream = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    }
    return stream > decoded_ ? stream : decoded_;
}

std::string UniqueNamer::NameFor(const std::string& stored) {
    std::string name = FittedUtf8(stored, PackNameRoom);
    if (!name.empty() && taken_.count(name) == 0) return name;
    std::size_t first = name.empty() ? 1 : 2;
    std::size_t smallest = 1;  // the smallest number of `digits` digits
    for (std::size_t digits = 1;; ++digits, smallest *= 10) {
        if (first >= smallest * 10) continue;
        std::string cut = FittedUtf8(stored, PackNameRoom - 1 - digits);
        std::size_t& next = nextNumber_[cut + std::string(1, '\0') + std::to_string(digits)];
        if (next < first) next = first;
        if (next < smallest) next = smallest;
        for (; next < smallest * 10; ++next) {
            std::string candidate = cut + "~" + std::to_string(next);
            if (taken_.count(candidate) == 0) {
                ++next;
                return candidate;
            }
        }
    }
}

bool Lister::Next() {
    PackListing& listing = listing_;
    if (listing.entries.size() >= PackEntryRoom) return false;
    archive_entry* header = nullptr;
    if (!walk_.Next(header, listing.end, listing.why)) return false;
    std::size_t index = listing.entries.size();
    const char* stored = Archive().archive_entry_pathname(header);
    PackEntry entry;
    entry.storedName = stored != nullptr ? stored : "";
    entry.name = namer_.NameFor(entry.storedName);
    la_int64_t size = Archive().archive_entry_size_is_set(header) ? Archive().archive_entry_size(header) : 0;
    entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    entry.kind = KindOf(header);
    std::size_t bytesOf = index;
    ResolveHardLink(entry, Archive().archive_entry_hardlink(header), bytesOf);
    lastByStoredName_[entry.storedName] = index;
    listing.byName.emplace(entry.name, index);
    listing.bytesOf.push_back(bytesOf);
    listing.entries.push_back(std::move(entry));
    return true;
}

// A hard link without bytes of its own is a file whose bytes are those of
// the entry it links to, which comes before it; one that carries its own
// bytes is a file.
void Lister::ResolveHardLink(PackEntry& entry, const char* linked, std::size_t& bytesOf) const {
    if (entry.kind != PackEntryKind::Link || linked == nullptr) return;
    if (entry.size != 0) {
        entry.kind = PackEntryKind::File;
        return;
    }
    auto target = lastByStoredName_.find(linked);
    if (target == lastByStoredName_.end() || listing_.entries[target->second].kind != PackEntryKind::File)
        return;
    entry.kind = PackEntryKind::File;
    entry.size = listing_.entries[target->second].size;
    bytesOf = listing_.bytesOf[target->second];
}

bool Lister::Restart(archive* a) {
    walk_ = HeaderWalk(a);
    archive_entry* header = nullptr;
    PackListingEnd end = PackListingEnd::Complete;
    std::string why;
    for (std::size_t k = 0; k < listing_.entries.size(); ++k)
        if (!walk_.Next(header, end, why)) return false;
    return true;
}

bool ListPack(PackArchive& pack, bool localHeaders, PackListing& listing) {
    Utf8Names names;
    std::unique_ptr<Source> source(new Source);
    source->bytes = &pack.bytes;
    archive* a = OpenArchive(*source, localHeaders);
    if (a == nullptr) return false;
    Lister lister(listing, a);
    while (lister.Next()) {
    }
    bool zip = IsZip(a);
    Archive().archive_read_free(a);
    // A ZIP whose central directory cannot be read is read again from its
    // local headers, and that listing serves when it finds more. The pack is
    // damaged still, even when the walk reaches its end.
    if (zip && !localHeaders && listing.end == PackListingEnd::Damage) {
        PackListing walked;
        if (ListPack(pack, true, walked) && walked.entries.size() > listing.entries.size()) {
            pack.localHeaders = true;
            pack.centralDirectoryDamage = listing.why;
            listing = std::move(walked);
            if (listing.end == PackListingEnd::Complete) listing.end = PackListingEnd::Damage;
        }
    }
    return true;
}
