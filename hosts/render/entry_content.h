// What the export reads of a file or a pack entry to decide its kind
// (hosts/kinds/entry_kind.h) and to draw it when it is of a text-mode
// format: its first bytes, its size, its SAUCE tail and, up to
// TextModeFileRoom, its whole bytes. A file is read where the bytes lie; a
// pack entry from its start, on after the first bytes the walk read: to
// its end unless those bytes settle a kind other than a text-mode format
// (KindSettledByStart), and no further than TextModeFileRoom. What a pack's
// walk reads counts towards its room (PackWalkRoom), as what it decodes to
// pass an entry does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/kinds/entry_kind.h"

struct EntryContent {
    // Its first bytes: at least what the kind decision reads when it has
    // that much, all of it when Whole().
    std::string bytes;
    // Its size; when it was not read to its end, the bytes read.
    std::uint64_t size = 0;
    // Its last SauceTailRoom bytes (all of it when shorter); empty when its
    // end was not reached.
    std::string tail;
    bool fault = false;   // the reading met a read fault (or a stop signal) before its end
    bool cut = false;     // the entry goes on past TextModeFileRoom: the rest is not read
    bool passed = false;  // its first bytes settle its kind: the rest is not read
    bool Whole() const { return !fault && !cut && !passed && bytes.size() == size; }
};

// Up to room more bytes into into: the count, 0 at the end, -1 at a fault.
using ReadMore = std::function<long(std::uint8_t* into, std::size_t room)>;

// An entry read from its start: first is what was read of it already, and
// whole or fault whether that is all of it or met a read fault after it.
EntryContent ReadEntry(std::string first, bool whole, bool fault, const ReadMore& more);

// A regular file of size bytes open as fd: its first EntryKindSampleRoom
// bytes and its tail, or all of it when it is no longer than wholeUpTo. A
// reason when it cannot be read.
EntryContent ReadFileContent(int fd, std::uint64_t size, std::size_t wholeUpTo, std::string& reason);

// Why no text-mode picture is drawn of the content: it is longer than
// TextModeFileRoom, or its reading stopped before its end; empty when it is
// whole.
std::string TextModeUnreadable(const EntryContent& content);

// The kind, as DecideEntryKind tells it from the content and the name. An
// entry of which nothing could be read is text art: the program's own
// reading of it reports the fault.
EntryKind KindOfContent(const EntryContent& content, const std::string& name);
