#include "platform/pack.h"

#include <archive.h>
#include <archive_entry.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos_names.h"

namespace {

// libarchive is loaded when the first pack is opened, not with the program:
// with what it loads in turn (libxml2, ICU, the compressors) it costs the
// dynamic loader about 3 ms, more than a small picture takes to render, and
// most runs open no pack.
#define ARCHIVE_FUNCTIONS(X)                      \
    X(archive_entry_filetype)                     \
    X(archive_entry_hardlink)                     \
    X(archive_entry_pathname)                     \
    X(archive_entry_size)                         \
    X(archive_entry_size_is_set)                  \
    X(archive_error_string)                       \
    X(archive_filter_bytes)                       \
    X(archive_filter_code)                        \
    X(archive_format)                             \
    X(archive_read_data)                          \
    X(archive_read_data_block)                    \
    X(archive_read_free)                          \
    X(archive_read_new)                           \
    X(archive_read_next_header)                   \
    X(archive_read_open1)                         \
    X(archive_read_set_callback_data)             \
    X(archive_read_set_options)                   \
    X(archive_read_set_read_callback)             \
    X(archive_read_set_seek_callback)             \
    X(archive_read_set_skip_callback)             \
    X(archive_read_support_filter_bzip2)          \
    X(archive_read_support_filter_compress)       \
    X(archive_read_support_filter_gzip)           \
    X(archive_read_support_filter_lz4)            \
    X(archive_read_support_filter_lzip)           \
    X(archive_read_support_filter_lzma)           \
    X(archive_read_support_filter_xz)             \
    X(archive_read_support_filter_zstd)           \
    X(archive_read_support_format_7zip)           \
    X(archive_read_support_format_ar)             \
    X(archive_read_support_format_cab)            \
    X(archive_read_support_format_cpio)           \
    X(archive_read_support_format_iso9660)        \
    X(archive_read_support_format_lha)            \
    X(archive_read_support_format_rar)            \
    X(archive_read_support_format_rar5)           \
    X(archive_read_support_format_tar)            \
    X(archive_read_support_format_warc)           \
    X(archive_read_support_format_xar)            \
    X(archive_read_support_format_zip)            \
    X(archive_read_support_format_zip_streamable) \
    X(archive_set_error)

struct ArchiveLibrary {
    bool loaded = false;
#define ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    ARCHIVE_FUNCTIONS(ARCHIVE_POINTER)
#undef ARCHIVE_POINTER
};

#ifdef __EMSCRIPTEN__
// The web page links libarchive into its one module: nothing to load.
ArchiveLibrary LoadArchiveLibrary() {
    ArchiveLibrary library;
#define ARCHIVE_LINKED(name) library.name = &::name;
    ARCHIVE_FUNCTIONS(ARCHIVE_LINKED)
#undef ARCHIVE_LINKED
    library.loaded = true;
    return library;
}
#else
ArchiveLibrary LoadArchiveLibrary() {
    ArchiveLibrary library;
    void* handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return library;
#define ARCHIVE_SYMBOL(name)                                                  \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (library.name == nullptr) return ArchiveLibrary{};
    ARCHIVE_FUNCTIONS(ARCHIVE_SYMBOL)
#undef ARCHIVE_SYMBOL
    library.loaded = true;
    return library;
}
#endif

// Loaded at the first call; every function is called through it.
const ArchiveLibrary& Archive() {
    static const ArchiveLibrary library = LoadArchiveLibrary();
    return library;
}

}  // namespace

// What one walk through the archive's headers found.
struct PackListing {
    std::vector<PackEntry> entries;  // entry i is the walk's header i
    // The entry whose bytes entry i reads: itself, or for a hard link the
    // entry it links to.
    std::vector<std::size_t> bytesOf;
    std::unordered_map<std::string, std::size_t> byName;
    std::unordered_map<std::string, std::size_t> byDosKey;  // the first entry of each key
    PackListingEnd end = PackListingEnd::Complete;
    std::string why;
};

struct PackArchive {
    int fd = -1;
    const std::uint8_t* memory = nullptr;  // the pack's bytes, when they are held instead of a file
    std::uint64_t fileSize = 0;
    // Read by walking a ZIP's local headers, as its central directory could
    // not be read (centralDirectoryDamage says why).
    bool localHeaders = false;
    std::string centralDirectoryDamage;
    PackListing listing;
    std::string damage;  // listing.why when the listing ended at damage
    std::uint64_t bytesFetched = 0;
};

namespace {

// What libarchive reads from: the pack's file through pread, so that every
// reader keeps its own position on the one descriptor.
struct Source {
    PackArchive* pack = nullptr;
    std::uint64_t offset = 0;
    std::uint8_t block[65536];
};

la_ssize_t ReadBlock(archive* a, void* data, const void** buffer) {
    Source& source = *static_cast<Source*>(data);
    if (source.pack->memory != nullptr) {
        std::uint64_t size = source.pack->fileSize;
        std::uint64_t at = source.offset < size ? source.offset : size;
        *buffer = source.pack->memory + at;
        source.offset = size;
        return static_cast<la_ssize_t>(size - at);
    }
    *buffer = source.block;
    for (;;) {
        ssize_t n =
            pread(source.pack->fd, source.block, sizeof source.block, static_cast<off_t>(source.offset));
        if (n >= 0) {
            source.offset += static_cast<std::uint64_t>(n);
            source.pack->bytesFetched += static_cast<std::uint64_t>(n);
            return n;
        }
        if (errno != EINTR) {
            Archive().archive_set_error(a, errno, "the pack's file cannot be read");
            return -1;
        }
    }
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
    Source& source = *static_cast<Source*>(data);
    la_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<la_int64_t>(source.offset);
    if (whence == SEEK_END) base = static_cast<la_int64_t>(source.pack->fileSize);
    if (offset < -base || offset > INT64_MAX - base) return ARCHIVE_FATAL;
    source.offset = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

la_int64_t SkipAhead(archive*, void* data, la_int64_t request) {
    Source& source = *static_cast<Source*>(data);
    std::uint64_t size = source.pack->fileSize;
    std::uint64_t left = source.offset < size ? size - source.offset : 0;
    std::uint64_t step = request < 0 ? 0 : static_cast<std::uint64_t>(request);
    if (step > left) step = left;
    source.offset += step;
    return static_cast<la_int64_t>(step);
}

// libarchive gives names in the locale's character set. While it reads
// headers, this thread's locale is C.UTF-8 (the process's stays as it is), so
// that every name comes out as UTF-8.
class Utf8Names {
public:
    Utf8Names() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Opens the reader over the source, its formats chosen: null when none of
// them recognises the content.
archive* ReadFrom(archive* a, Source& source) {
    // ZIP and LHA names without a flag saying otherwise are in the code page
    // of the DOS machine that made them.
    Archive().archive_read_set_options(a, "zip:hdrcharset=CP437,lha:hdrcharset=CP437");
    Archive().archive_read_set_read_callback(a, ReadBlock);
    Archive().archive_read_set_seek_callback(a, SeekTo);
    Archive().archive_read_set_skip_callback(a, SkipAhead);
    Archive().archive_read_set_callback_data(a, &source);
    if (Archive().archive_read_open1(a) != ARCHIVE_OK) {
        Archive().archive_read_free(a);
        return nullptr;
    }
    return a;
}

// A reader over the source, its format already recognised, or null. With
// localHeaders it reads only ZIP, from local header to local header.
archive* OpenArchive(Source& source, bool localHeaders) {
    archive* a = Archive().archive_read_new();
    if (a == nullptr) return nullptr;
    if (localHeaders) {
        Archive().archive_read_support_format_zip_streamable(a);
        return ReadFrom(a, source);
    }
    // Every format libarchive reads except mtree: an mtree file is a text
    // that names files of the host to be read, not a pack.
    Archive().archive_read_support_format_7zip(a);
    Archive().archive_read_support_format_ar(a);
    Archive().archive_read_support_format_cab(a);
    Archive().archive_read_support_format_cpio(a);
    Archive().archive_read_support_format_iso9660(a);
    Archive().archive_read_support_format_lha(a);
    Archive().archive_read_support_format_rar(a);
    Archive().archive_read_support_format_rar5(a);
    Archive().archive_read_support_format_tar(a);
    Archive().archive_read_support_format_warc(a);
    Archive().archive_read_support_format_xar(a);
    Archive().archive_read_support_format_zip(a);
    // Compressions of a whole pack (a .tar.gz) that the library decodes itself.
    Archive().archive_read_support_filter_bzip2(a);
    Archive().archive_read_support_filter_compress(a);
    Archive().archive_read_support_filter_gzip(a);
    Archive().archive_read_support_filter_lz4(a);
    Archive().archive_read_support_filter_lzip(a);
    Archive().archive_read_support_filter_lzma(a);
    Archive().archive_read_support_filter_xz(a);
    Archive().archive_read_support_filter_zstd(a);
    return ReadFrom(a, source);
}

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

// A walk from header to header, which decodes at most PackWalkRoom bytes.
class Walk {
public:
    explicit Walk(archive* a) : a_(a) {}

    // Moves to the next header: true with the header; false at the archive's
    // end (end stays Complete), at damage or at the walk's limit (end says
    // which, why says what).
    bool Next(archive_entry*& header, PackListingEnd& end, std::string& why) {
        if (header_ != nullptr && MustDecodeToPass(a_, header_) && !DecodePast(end, why)) return false;
        int result = Archive().archive_read_next_header(a_, &header_);
        if (result == ARCHIVE_EOF) return false;
        if (result < ARCHIVE_WARN) return Stop(PackListingEnd::Damage, ErrorOf(a_), end, why);
        if (Cost() > PackWalkRoom) return Stop(PackListingEnd::Limit, TooCostly(), end, why);
        header = header_;
        return true;
    }

private:
    static bool Stop(PackListingEnd kind, std::string what, PackListingEnd& end, std::string& why) {
        end = kind;
        why = std::move(what);
        return false;
    }

    bool DecodePast(PackListingEnd& end, std::string& why) {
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
    std::uint64_t Cost() const {
        std::uint64_t stream = 0;
        if (WholePackCompressed(a_)) {
            la_int64_t bytes = Archive().archive_filter_bytes(a_, 0);
            stream = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
        }
        return stream > decoded_ ? stream : decoded_;
    }

    static std::string TooCostly() {
        return "it expands past " + std::to_string(PackWalkRoom >> 20) + " MiB";
    }

public:
    void CountRead(std::size_t bytes) { decoded_ += bytes; }

private:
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

    std::string NameFor(const std::string& stored) {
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
    bool Next() {
        PackListing& listing = listing_;
        if (listing.entries.size() >= PackEntryRoom) return false;
        archive_entry* header = nullptr;
        if (!walk_.Next(header, listing.end, listing.why)) return false;
        std::size_t index = listing.entries.size();
        const char* stored = Archive().archive_entry_pathname(header);
        PackEntry entry;
        entry.storedName = stored != nullptr ? stored : "";
        entry.name = namer_.NameFor(entry.storedName);
        la_int64_t size =
            Archive().archive_entry_size_is_set(header) ? Archive().archive_entry_size(header) : 0;
        entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        entry.kind = KindOf(header);
        std::size_t bytesOf = index;
        // A hard link without bytes of its own is a file whose bytes are those
        // of the entry it links to, which comes before it.
        const char* linked = Archive().archive_entry_hardlink(header);
        if (entry.kind == PackEntryKind::Link && linked != nullptr && entry.size == 0) {
            auto target = lastByStoredName_.find(linked);
            if (target != lastByStoredName_.end() &&
                listing.entries[target->second].kind == PackEntryKind::File) {
                entry.kind = PackEntryKind::File;
                entry.size = listing.entries[target->second].size;
                bytesOf = listing.bytesOf[target->second];
            }
        } else if (entry.kind == PackEntryKind::Link && linked != nullptr) {
            entry.kind = PackEntryKind::File;  // a hard link that carries its own bytes
        }
        lastByStoredName_[entry.storedName] = index;
        listing.byName.emplace(entry.name, index);
        listing.byDosKey.emplace(DosNameKeyOfUtf8(entry.name), index);
        listing.bytesOf.push_back(bytesOf);
        listing.entries.push_back(std::move(entry));
        return true;
    }

    // Bytes of the entry in hand decoded by a reader count as passed.
    void CountRead(std::size_t bytes) { walk_.CountRead(bytes); }

    // Goes on over a fresh reader of the same pack: the headers listed so
    // far are passed again, unlisted. False when they cannot be reached.
    bool Restart(archive* a) {
        walk_ = Walk(a);
        archive_entry* header = nullptr;
        PackListingEnd end = PackListingEnd::Complete;
        std::string why;
        for (std::size_t k = 0; k < listing_.entries.size(); ++k)
            if (!walk_.Next(header, end, why)) return false;
        return true;
    }

private:
    PackListing& listing_;
    Walk walk_;
    UniqueNamer namer_;
    std::unordered_map<std::string, std::size_t> lastByStoredName_;  // what a hard link names
};

void ListEntries(PackListing& listing, archive* a) {
    Lister lister(listing, a);
    while (lister.Next()) {
    }
}

bool IsZip(archive* a) {
    return (Archive().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

// Lists the archive from its start; false when the content is not
// recognised.
bool ListPack(PackArchive& pack, bool localHeaders, PackListing& listing) {
    Utf8Names names;
    auto source = std::make_unique<Source>();
    source->pack = &pack;
    archive* a = OpenArchive(*source, localHeaders);
    if (a == nullptr) return false;
    ListEntries(listing, a);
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

// libarchive turns the DOS time of every ZIP and LHA header into a time_t
// with mktime, and glibc's mktime looks at /etc/localtime again at every call
// while TZ is unset (a stat each time: two an entry to list a ZIP, two more
// to read it). Naming that same file, the zone the process already uses, in
// TZ makes the look-up happen once. It is set once, before libarchive is
// first called, and only when TZ is unset, so that a zone the user chose
// stays as it is.
void LookUpTimeZoneOnce() {
    static const bool named = [] {
        if (std::getenv("TZ") != nullptr) return false;
        return setenv("TZ", ":/etc/localtime", 0) == 0;
    }();
    (void)named;
}

}  // namespace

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
    r.source.pack = r.pack;
    r.reader = OpenArchive(r.source, r.pack->localHeaders);
    if (r.reader == nullptr) return false;
    Walk walk(r.reader);
    archive_entry* header = nullptr;
    PackListingEnd end = PackListingEnd::Complete;
    std::string why;
    for (std::size_t i = 0; i <= r.index; ++i)
        if (!walk.Next(header, end, why)) return false;
    const char* stored = Archive().archive_entry_pathname(header);
    return r.pack->listing.entries[r.index].storedName == (stored != nullptr ? stored : "");
}

}  // namespace

PackArchive* OpenPack(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Archive().loaded) return nullptr;
    LookUpTimeZoneOnce();
    PackArchive* pack = new PackArchive;
    pack->fd = fd;
    pack->fileSize = static_cast<std::uint64_t>(info.st_size);
    if (!ListPack(*pack, false, pack->listing)) {
        delete pack;
        return nullptr;
    }
    if (pack->listing.end == PackListingEnd::Damage)
        pack->damage = pack->listing.why.empty() ? pack->centralDirectoryDamage : pack->listing.why;
    return pack;
}

void ClosePack(PackArchive* pack) {
    if (pack == nullptr) return;
    close(pack->fd);
    delete pack;
}

std::size_t PackEntryCount(const PackArchive& pack) { return pack.listing.entries.size(); }

const PackEntry& PackEntryAt(const PackArchive& pack, std::size_t index) {
    return pack.listing.entries[index];
}

long FindPackEntry(const PackArchive& pack, const std::string& name) {
    const PackListing& listing = pack.listing;
    auto exact = listing.byName.find(name);
    if (exact != listing.byName.end()) return static_cast<long>(exact->second);
    DosNameKeys keys = KeysOfGivenName(name);
    for (const std::string* key : {&keys.asCp437, &keys.asUtf8}) {
        auto found = listing.byDosKey.find(*key);
        if (!key->empty() && found != listing.byDosKey.end()) return static_cast<long>(found->second);
    }
    return -1;
}

PackListingEnd PackListingEndOf(const PackArchive& pack) { return pack.listing.end; }

const std::string& PackDamage(const PackArchive& pack) { return pack.damage; }

std::string PackListingProblem(const PackArchive& pack) {
    std::size_t listed = pack.listing.entries.size();
    switch (pack.listing.end) {
        case PackListingEnd::Damage:
            if (pack.localHeaders) {
                std::string line =
                    "the central directory cannot be read (" + pack.centralDirectoryDamage + "): ";
                if (pack.listing.why.empty())
                    return line + "entries listed from the local headers: " + std::to_string(listed);
                return line + "the local headers cannot be read past entry " + std::to_string(listed) + ": " +
                       pack.listing.why;
            }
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

std::uint64_t PackBytesFetched(const PackArchive& pack) { return pack.bytesFetched; }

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

struct PackWalk {
    PackArchive pack;  // pack.listing: the entries reached so far
    Source source;
    archive* reader = nullptr;
    std::unique_ptr<Lister> lister;
    bool started = false;
    bool atEntry = false;
    // The entry in hand's block being read, and the zeros of a gap before it.
    const std::uint8_t* block = nullptr;
    std::size_t blockSize = 0;
    std::size_t blockAt = 0;
    std::uint64_t gap = 0;
    std::uint64_t position = 0;  // bytes of the entry read so far
    bool blocksEnded = false;
    bool failed = false;  // a read of the entry in hand failed: the reader goes on from a fresh start
};

namespace {

// A ZIP is read from its central directory or, when that cannot be read,
// from its local headers, as the listing chooses (it decodes no entry to
// choose); the walk then starts again from its local headers.
void ChooseZipReading(PackWalk& walk) {
    PackArchive& pack = walk.pack;
    PackListing chosen;
    if (!ListPack(pack, false, chosen) || !pack.localHeaders) return;
    walk.lister.reset();
    Archive().archive_read_free(walk.reader);
    pack.listing = PackListing{};
    walk.source.offset = 0;
    walk.reader = OpenArchive(walk.source, true);
    if (walk.reader != nullptr) walk.lister = std::make_unique<Lister>(pack.listing, walk.reader);
}

}  // namespace

PackWalk* StartPackWalk(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Archive().loaded) return nullptr;
    LookUpTimeZoneOnce();
    auto walk = std::make_unique<PackWalk>();
    walk->pack.fd = fd;
    walk->pack.fileSize = static_cast<std::uint64_t>(info.st_size);
    walk->source.pack = &walk->pack;
    Utf8Names names;
    walk->reader = OpenArchive(walk->source, false);
    if (walk->reader == nullptr) return nullptr;
    walk->lister = std::make_unique<Lister>(walk->pack.listing, walk->reader);
    return walk.release();
}

namespace {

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

}  // namespace

const PackEntry* NextPackWalkEntry(PackWalk& walk) {
    Utf8Names names;
    bool read = walk.block != nullptr || walk.blocksEnded || walk.failed;
    bool restarted = walk.failed && walk.lister != nullptr;
    if (restarted && !RestartAfterFault(walk)) walk.atEntry = false;
    walk.failed = false;
    walk.block = nullptr;
    walk.blockSize = walk.blockAt = 0;
    walk.gap = walk.position = 0;
    walk.blocksEnded = false;
    walk.atEntry = walk.lister != nullptr && walk.lister->Next();
    PackListing& reached = walk.pack.listing;
    if (!walk.atEntry && read && !restarted && walk.lister != nullptr &&
        reached.end == PackListingEnd::Damage) {
        // Damage met after reading the entry passed may be of that reading,
        // which the listing does not do: the walk goes on as the listing does.
        reached.end = PackListingEnd::Complete;
        reached.why.clear();
        walk.atEntry = RestartAfterFault(walk) && walk.lister->Next();
    }
    if (!walk.started) {
        walk.started = true;  // the format is known at the first header
        if (IsZip(walk.reader)) {
            ChooseZipReading(walk);
            if (walk.pack.localHeaders) walk.atEntry = walk.lister != nullptr && walk.lister->Next();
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

// The entry's bytes come block by block, as the walk decodes an entry it
// passes, so that reading part of an entry and passing the rest meet the
// same damage as passing it whole; a gap between blocks reads as zeros.
long ReadPackWalkEntry(PackWalk& walk, std::uint8_t* buffer, std::size_t count) {
    if (!walk.atEntry || walk.failed) return -1;
    if (walk.blockAt == walk.blockSize && !walk.blocksEnded) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int result = Archive().archive_read_data_block(walk.reader, &block, &size, &offset);
        if (result < ARCHIVE_WARN) {
            walk.failed = true;
            return -1;
        }
        walk.blocksEnded = result == ARCHIVE_EOF;
        walk.block = static_cast<const std::uint8_t*>(block);
        walk.blockSize = walk.blocksEnded ? 0 : size;
        walk.blockAt = 0;
        walk.gap = offset > 0 && static_cast<std::uint64_t>(offset) > walk.position
                       ? static_cast<std::uint64_t>(offset) - walk.position
                       : 0;
        walk.lister->CountRead(walk.blockSize);
    }
    std::size_t n = 0;
    if (walk.gap > 0) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(walk.gap, count));
        std::memset(buffer, 0, n);
        walk.gap -= n;
    } else {
        n = std::min(count, walk.blockSize - walk.blockAt);
        if (n > 0) std::memcpy(buffer, walk.block + walk.blockAt, n);
        walk.blockAt += n;
    }
    walk.position += n;
    return static_cast<long>(n);
}

const PackArchive& PackWalkListing(const PackWalk& walk) { return walk.pack; }

void EndPackWalk(PackWalk* walk) {
    if (walk == nullptr) return;
    walk->lister.reset();
    if (walk->reader != nullptr) Archive().archive_read_free(walk->reader);
    close(walk->pack.fd);
    delete walk;
}

bool BytesArePack(const std::string& bytes) {
    if (!Archive().loaded) return false;
    LookUpTimeZoneOnce();
    PackArchive held;
    held.memory = reinterpret_cast<const std::uint8_t*>(bytes.data());
    held.fileSize = bytes.size();
    auto source = std::make_unique<Source>();
    source->pack = &held;
    Utf8Names names;
    archive* a = OpenArchive(*source, false);
    if (a != nullptr) Archive().archive_read_free(a);
    return a != nullptr;
}
