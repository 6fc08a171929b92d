#include "platform/pack.h"

#include <archive.h>
#include <archive_entry.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// libarchive is loaded when the first pack is opened, not with the program:
// with what it loads in turn (libxml2, ICU, the compressors) it costs the
// dynamic loader about 3 ms, more than a small picture takes to render, and
// most runs open no pack.
#define ARCHIVE_FUNCTIONS(X)                \
    X(archive_entry_filetype)               \
    X(archive_entry_hardlink)               \
    X(archive_entry_pathname)               \
    X(archive_entry_size)                   \
    X(archive_entry_size_is_set)            \
    X(archive_error_string)                 \
    X(archive_filter_bytes)                 \
    X(archive_filter_code)                  \
    X(archive_format)                       \
    X(archive_read_data)                    \
    X(archive_read_data_block)              \
    X(archive_read_free)                    \
    X(archive_read_new)                     \
    X(archive_read_next_header)             \
    X(archive_read_open1)                   \
    X(archive_read_set_callback_data)       \
    X(archive_read_set_options)             \
    X(archive_read_set_read_callback)       \
    X(archive_read_set_seek_callback)       \
    X(archive_read_set_skip_callback)       \
    X(archive_read_support_filter_bzip2)    \
    X(archive_read_support_filter_compress) \
    X(archive_read_support_filter_gzip)     \
    X(archive_read_support_filter_lz4)      \
    X(archive_read_support_filter_lzip)     \
    X(archive_read_support_filter_lzma)     \
    X(archive_read_support_filter_xz)       \
    X(archive_read_support_filter_zstd)     \
    X(archive_read_support_format_7zip)     \
    X(archive_read_support_format_ar)       \
    X(archive_read_support_format_cab)      \
    X(archive_read_support_format_cpio)     \
    X(archive_read_support_format_iso9660)  \
    X(archive_read_support_format_lha)      \
    X(archive_read_support_format_rar)      \
    X(archive_read_support_format_rar5)     \
    X(archive_read_support_format_tar)      \
    X(archive_read_support_format_warc)     \
    X(archive_read_support_format_xar)      \
    X(archive_read_support_format_zip)      \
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

struct PackArchive {
    int fd = -1;
    std::uint64_t fileSize = 0;
    std::vector<PackEntry> entries;  // entry i is the archive's header i
    std::unordered_map<std::string, std::size_t> byName;
    std::string damage;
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

// A reader over the source, its format already recognised, or null.
archive* OpenArchive(Source& source) {
    archive* a = Archive().archive_read_new();
    if (a == nullptr) return nullptr;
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

PackEntryKind KindOf(archive_entry* header) {
    switch (Archive().archive_entry_filetype(header)) {
        case AE_IFREG:
            return Archive().archive_entry_hardlink(header) != nullptr ? PackEntryKind::Link
                                                                       : PackEntryKind::File;
        case AE_IFDIR:
            return PackEntryKind::Folder;
        case AE_IFLNK:
            return PackEntryKind::Link;
        default:
            return PackEntryKind::Other;
    }
}

std::string UniqueName(const PackArchive& pack, const std::string& stored) {
    std::string name = FittedUtf8(stored, PackNameRoom);
    if (!name.empty() && pack.byName.count(name) == 0) return name;
    for (std::size_t number = name.empty() ? 1 : 2;; ++number) {
        std::string suffix = std::string(1, '~').append(std::to_string(number));
        std::string candidate = FittedUtf8(stored, PackNameRoom - suffix.size()) + suffix;
        if (pack.byName.count(candidate) == 0) return candidate;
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

    // Moves to the next header: true with the header, false at the end
    // (problem empty) or when the pack cannot be read further (problem says
    // why).
    bool Next(archive_entry*& header, std::string& problem) {
        if (header_ != nullptr && MustDecodeToPass(a_, header_) && !DecodePast(problem)) return false;
        int result = Archive().archive_read_next_header(a_, &header_);
        if (result == ARCHIVE_EOF) return false;
        if (result < ARCHIVE_WARN) {
            problem = ErrorOf(a_);
            return false;
        }
        if (Cost() > PackWalkRoom) {
            problem = TooCostly();
            return false;
        }
        header = header_;
        return true;
    }

private:
    bool DecodePast(std::string& problem) {
        for (;;) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int result = Archive().archive_read_data_block(a_, &block, &size, &offset);
            if (result == ARCHIVE_EOF) return true;
            if (result < ARCHIVE_WARN) {
                problem = ErrorOf(a_);
                return false;
            }
            decoded_ += size;
            if (Cost() > PackWalkRoom) {
                problem = TooCostly();
                return false;
            }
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
        return "it expands past " + std::to_string(PackWalkRoom >> 20) + " MiB before the next entry";
    }

    archive* a_;
    archive_entry* header_ = nullptr;
    std::uint64_t decoded_ = 0;
};

void ListEntries(PackArchive& pack, archive* a) {
    Walk walk(a);
    archive_entry* header = nullptr;
    while (pack.entries.size() < PackEntryRoom) {
        if (!walk.Next(header, pack.damage)) return;
        const char* stored = Archive().archive_entry_pathname(header);
        PackEntry entry;
        entry.storedName = stored != nullptr ? stored : "";
        entry.name = UniqueName(pack, entry.storedName);
        la_int64_t size =
            Archive().archive_entry_size_is_set(header) ? Archive().archive_entry_size(header) : 0;
        entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        entry.kind = KindOf(header);
        pack.byName.emplace(entry.name, pack.entries.size());
        pack.entries.push_back(std::move(entry));
    }
}

}  // namespace

struct PackReader {
    PackArchive* pack = nullptr;
    std::size_t index = 0;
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
    r.reader = OpenArchive(r.source);
    if (r.reader == nullptr) return false;
    Walk walk(r.reader);
    archive_entry* header = nullptr;
    std::string problem;
    for (std::size_t i = 0; i <= r.index; ++i)
        if (!walk.Next(header, problem)) return false;
    const char* stored = Archive().archive_entry_pathname(header);
    return r.pack->entries[r.index].storedName == (stored != nullptr ? stored : "");
}

}  // namespace

PackArchive* OpenPack(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !Archive().loaded) return nullptr;
    PackArchive* pack = new PackArchive;
    pack->fd = fd;
    pack->fileSize = static_cast<std::uint64_t>(info.st_size);
    Utf8Names names;
    auto source = std::make_unique<Source>();
    source->pack = pack;
    archive* a = OpenArchive(*source);
    if (a == nullptr) {
        delete pack;
        return nullptr;
    }
    ListEntries(*pack, a);
    Archive().archive_read_free(a);
    return pack;
}

void ClosePack(PackArchive* pack) {
    if (pack == nullptr) return;
    close(pack->fd);
    delete pack;
}

std::size_t PackEntryCount(const PackArchive& pack) { return pack.entries.size(); }

const PackEntry& PackEntryAt(const PackArchive& pack, std::size_t index) { return pack.entries[index]; }

long FindPackEntry(const PackArchive& pack, const std::string& name) {
    auto found = pack.byName.find(name);
    return found == pack.byName.end() ? -1 : static_cast<long>(found->second);
}

const std::string& PackDamage(const PackArchive& pack) { return pack.damage; }

std::uint64_t PackBytesFetched(const PackArchive& pack) { return pack.bytesFetched; }

PackReader* OpenPackEntry(PackArchive& pack, std::size_t index) {
    PackReader* reader = new PackReader;
    reader->pack = &pack;
    reader->index = index;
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
