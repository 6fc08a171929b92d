// What libarchive reads a pack from: the pack's file through pread, so that
// every reader keeps its own position on the one descriptor, or its bytes
// held in memory; and a reader made over it with every format the pack
// reader opens.
#pragma once

#include <cstdint>

#include "packs/archive_library.h"

// A pack's bytes: a file open as fd, or memory when it is set.
struct PackBytes {
    int fd = -1;
    const std::uint8_t* memory = nullptr;
    std::uint64_t size = 0;
    std::uint64_t fetched = 0;  // taken from the file so far, by every reader
};

// One reader's position in the pack's bytes, and its block of them.
struct Source {
    PackBytes* bytes = nullptr;
    std::uint64_t offset = 0;
    std::uint8_t block[65536];
};

// A reader over source, its format recognised, or null when none of the
// formats recognises the content. With localHeaders it reads only ZIP, from
// local header to local header.
archive* OpenArchive(Source& source, bool localHeaders);

bool IsZip(archive* a);
