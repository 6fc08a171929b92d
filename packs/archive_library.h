// libarchive, loaded when the first pack is opened rather than with the
// program: with what it loads in turn (libxml2, ICU, the compressors) it
// costs the dynamic loader about 3 ms, more than a small picture takes to
// render, and most runs open no pack. Every call of the pack reader goes
// through the table Archive() gives.
#pragma once

#include <archive.h>
#include <archive_entry.h>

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

// Loaded at the first call (linked in the web page); loaded is false when
// the library cannot be had, and then no pack opens.
const ArchiveLibrary& Archive();
