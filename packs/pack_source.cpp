/*
 * Feeds a pack's bytes to libarchive through read, seek and skip callbacks, and makes the readers
 * that use them. OpenArchive registers the formats first, then ReadFrom sets the callbacks and
 * opens the reader, which already calls them to recognise the content. Each reader moves only the
 * offset of its own Source, while the fetched count in PackBytes is shared by all readers of a
 * pack. libarchive keeps a bare pointer to the Source, so that and its PackBytes must stay in
 * place until the caller has freed the reader.
 */
#include "packs/pack_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

la_ssize_t ReadBlock(archive* a, void* data, const void** buffer) {
    Source& source = *static_cast<Source*>(data);
    PackBytes& bytes = *source.bytes;
    // Memory is handed over uncopied as one block: at offset 40 of 100 bytes the call returns 60,
    // and the next one returns 0, which libarchive takes as the end.
    if (bytes.memory != nullptr) {
        // SeekTo can leave the offset past the end, so it is clamped to keep the pointer within
        // the bytes and the length from wrapping.
        std::uint64_t at = source.offset < bytes.size ? source.offset : bytes.size;
        *buffer = bytes.memory + at;
        source.offset = bytes.size;
        return static_cast<la_ssize_t>(bytes.size - at);
    }
    *buffer = source.block;
    for (;;) {
        // The offset is passed explicitly and the descriptor's own position is neither used nor
        // moved, so readers can take turns on one fd.
        ssize_t n = pread(bytes.fd, source.block, sizeof source.block, static_cast<off_t>(source.offset));
        if (n >= 0) {
            source.offset += static_cast<std::uint64_t>(n);
            bytes.fetched += static_cast<std::uint64_t>(n);
            return n;
        }
        // A read interrupted by a signal is tried again from the same offset. Any other error ends
        // the read, and its text can reach the user as the listing's why.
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
    if (whence == SEEK_END) base = static_cast<la_int64_t>(source.bytes->size);
    // Both bounds are checked before adding, and as base is never negative neither check can
    // overflow. With base 100, an offset of -100 gives 0 and -101 is refused.
    if (offset < -base || offset > INT64_MAX - base) return ARCHIVE_FATAL;
    source.offset = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

la_int64_t SkipAhead(archive*, void* data, la_int64_t request) {
    Source& source = *static_cast<Source*>(data);
    std::uint64_t size = source.bytes->size;
    std::uint64_t left = source.offset < size ? size - source.offset : 0;
    std::uint64_t step = request < 0 ? 0 : static_cast<std::uint64_t>(request);
    // A skip stops at the end of the bytes: at offset 90 of 100, a request for 50 moves and
    // returns 10. Skipped file bytes are never read, so they do not count as fetched.
    if (step > left) step = left;
    source.offset += step;
    return static_cast<la_int64_t>(step);
}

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
        // A failed open frees the archive here, so callers hold either a working reader or null.
        // The Source remains theirs.
        Archive().archive_read_free(a);
        return nullptr;
    }
    return a;
}

}  // namespace

archive* OpenArchive(Source& source, bool localHeaders) {
    archive* a = Archive().archive_read_new();
    if (a == nullptr) return nullptr;
    if (localHeaders) {
        // With no other format registered, the reader cannot turn to the central directory, which
        // ListPack's second attempt relies on.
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

bool IsZip(archive* a) {
    // The mask drops the bits that tell variants of one format family apart. The format is settled
    // once a header has been read, so callers ask after that.
    return (Archive().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}
