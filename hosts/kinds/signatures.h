// The byte checks that tell the kinds of entries apart: a signature for each
// format that has one (its magic bytes and the header fields after them, so
// that a cut header or text that happens to start alike is not taken for
// it), and the shapes that the formats without a signature must have before
// their name is believed. Each reads only the first count bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/kinds/text_bytes.h"

// An entry as the checks see it: its first count bytes, its whole size, and
// the text marks of its content (those bytes without a SAUCE trailer).
struct EntryBytes {
    const std::uint8_t* bytes;
    std::size_t count;
    std::uint64_t size;
    TextMarks marks;
};

// Text-mode formats.
bool IsXBin(const EntryBytes& entry);
bool IsIceDraw(const EntryBytes& entry);
bool IsTundraDraw(const EntryBytes& entry);
bool IsPcboardText(const EntryBytes& entry);
bool HasArtworxShape(const EntryBytes& entry);

// Images.
bool IsGif(const EntryBytes& entry);
bool IsJpeg(const EntryBytes& entry);
bool IsPng(const EntryBytes& entry);
bool IsBmp(const EntryBytes& entry);
bool IsWebP(const EntryBytes& entry);
bool IsPcx(const EntryBytes& entry);

// Music.
bool IsMp3(const EntryBytes& entry);
bool IsOgg(const EntryBytes& entry);
bool IsWav(const EntryBytes& entry);
bool IsFlac(const EntryBytes& entry);
bool IsMidi(const EntryBytes& entry);
bool IsTaggedMod(const EntryBytes& entry);
bool HasUntaggedModShape(const EntryBytes& entry);
bool IsS3m(const EntryBytes& entry);
bool IsXm(const EntryBytes& entry);
bool IsIt(const EntryBytes& entry);

// Programs.
bool IsWindowsExe(const EntryBytes& entry);
bool IsDosExe(const EntryBytes& entry);
bool FitsComSegment(const EntryBytes& entry);
bool IsC64Basic(const EntryBytes& entry);
bool HasC64LoadAddress(const EntryBytes& entry);

// Documents.
bool IsHtml(const EntryBytes& entry);
bool IsRtf(const EntryBytes& entry);
bool IsPdf(const EntryBytes& entry);

// The rest.
bool IsRipscrip(const EntryBytes& entry);
bool IsArchive(const EntryBytes& entry);
