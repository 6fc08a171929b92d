// A pack opened for random access: its listing read once, its entries looked
// up by index or name, and why the listing stopped early when it did.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "packs/archive_environment.h"
#include "packs/pack.h"
#include "packs/pack_listing.h"

PackArchive* OpenPack(int fd) {
    struct stat info;
    // Only a regular file is taken, since its st_size later serves as the end for seeks and skips.
    // Every null return leaves fd open, because PackBytes has no destructor that would close it.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Archive().loaded) return nullptr;
    LookUpTimeZoneOnce();
    auto pack = std::make_unique<PackArchive>();
    pack->bytes.fd = fd;
    pack->bytes.size = static_cast<std::uint64_t>(info.st_size);
    if (!ListPack(*pack, false, pack->listing)) return nullptr;
    // An empty why at Damage means that the second walk, over a ZIP's local headers, met no fault
    // of its own. ListPack marks such a pack damaged all the same, and the reason given is then
    // the one that ended the central directory's listing.
    if (pack->listing.end == PackListingEnd::Damage)
        pack->damage = pack->listing.why.empty() ? pack->centralDirectoryDamage : pack->listing.why;
    return pack.release();
}

void ClosePack(PackArchive* pack) {
    if (pack == nullptr) return;
    // Deleting the pack does not close the descriptor, so it is closed by hand.
    close(pack->bytes.fd);
    delete pack;
}

std::size_t PackEntryCount(const PackArchive& pack) { return pack.listing.entries.size(); }

// The index is not checked and must be below PackEntryCount. The reference holds until ClosePack,
// as the listing does not change once OpenPack has returned.
const PackEntry& PackEntryAt(const PackArchive& pack, std::size_t index) {
    return pack.listing.entries[index];
}

long FindPackEntryNamed(const PackArchive& pack, const std::string& name) {
    auto found = pack.listing.byName.find(name);
    return found != pack.listing.byName.end() ? static_cast<long>(found->second) : -1;
}

PackListingEnd PackListingEndOf(const PackArchive& pack) { return pack.listing.end; }

const std::string& PackDamage(const PackArchive& pack) { return pack.damage; }

namespace {

std::string LocalHeadersProblem(const PackArchive& pack) {
    std::string line = "the central directory cannot be read (" + pack.centralDirectoryDamage + "): ";
    std::size_t listed = pack.listing.entries.size();
    // With 5 entries and no reason held, the line ends "entries listed from the local headers: 5".
    // Otherwise it gives two reasons, the central directory's and the local walk's.
    if (pack.listing.why.empty())
        return line + "entries listed from the local headers: " + std::to_string(listed);
    return line + "the local headers cannot be read past entry " + std::to_string(listed) + ": " +
           pack.listing.why;
}

}  // namespace

std::string PackListingProblem(const PackArchive& pack) {
    std::size_t listed = pack.listing.entries.size();
    switch (pack.listing.end) {
        case PackListingEnd::Damage:
            if (pack.localHeaders) return LocalHeadersProblem(pack);
            return "the pack cannot be read" +
                   (listed > 0 ? " past entry " + std::to_string(listed) : std::string()) + ": " +
                   pack.listing.why;
        case PackListingEnd::Limit:
            return "the listing stops before entry " + std::to_string(listed + 1) + ": " + pack.listing.why;
        case PackListingEnd::Complete:
            break;
    }
    return "";
}

std::uint64_t PackBytesFetched(const PackArchive& pack) { return pack.bytes.fetched; }

bool BytesArePack(const std::string& bytes) {
    if (!Archive().loaded) return false;
    LookUpTimeZoneOnce();
    PackBytes held;
    // data() is not null even for an empty string, so ReadBlock takes its memory branch and fd
    // stays unused at -1.
    held.memory = reinterpret_cast<const std::uint8_t*>(bytes.data());
    held.size = bytes.size();
    // A reader of memory never uses the source's block: it is left as it is.
    std::unique_ptr<Source> source(new Source);
    source->bytes = &held;
    Utf8Names names;
    archive* a = OpenArchive(*source, false);
    // The reader points at source and held, so it is freed while both still exist.
    if (a != nullptr) Archive().archive_read_free(a);
    return a != nullptr;
}
