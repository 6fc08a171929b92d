// What an entry of a pack or a folder is (text art, a text-mode format the
// program does not read, an image, music, a program, a document or the
// rest), decided once from its content for every tool that presents
// entries: magic bytes first, then the SAUCE record's data and file type,
// then whether the bytes read as text, and last the name's extension.
//
// Which evidence decides what, in this order:
// 1. A signature: magic bytes and the header fields after them (a cut header
//    is not the format). PNG, GIF, JPEG, BMP, WebP, PCX, XBin, iCE Draw,
//    TundraDraw, MP3, Ogg, WAV, FLAC, MIDI, S3M, XM, IT, a MOD with its tag,
//    DOS and Windows EXE, a C64 BASIC program, HTML, RTF, PDF, RIPscrip,
//    archives, and PCBoard (text led by its colour codes). Those named in no
//    step below (the images, XBin, iCE Draw, TundraDraw, the music but MOD,
//    EXE, RTF, PDF) are decided by their signature only; and no record or
//    name makes bytes with a signature anything else.
// 2. The SAUCE record's data and file type, for what may have no signature:
//    text art (ASCII, ANSI, ANSiMation, Avatar, source), BIN, PCBoard,
//    RIPscrip, HTML, a MOD without tag, archives, programs (COM).
// 3. Bytes that read as text (text_bytes.h) are text art, whatever the name:
//    an ANSI named .TXT, .BIN or .PNG is art.
// 4. The name, last, for bytes that have no signature, no record that claims
//    them, and do not read as text, and only where the bytes have the
//    format's shape: .BIN (BIN), .ADF (ArtWorx: version 1, a palette of VGA
//    levels), .COM (fits a segment), .PRG (a C64 program: any load address),
//    .MOD (a 15-sample module's plausible order table). A BIN without record
//    named otherwise stays unknown.
// An empty entry is of the rest ("empty file"), and so is RIPscrip: its
// vector graphics are no text art.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sauce.h"

// The most of an entry's first bytes the decision reads: the signatures need
// at most 1,084 (a MOD's tag); the text rule reads them all.
inline constexpr std::size_t EntryKindSampleRoom = 64 * 1024;

enum class EntryGroup : std::uint8_t { TextArt, TextMode, Image, Music, Program, Document, Other };

enum class EntryKind : std::uint8_t {
    Text,
    XBin,
    BinaryText,
    ArtworxAdf,
    IceDrawIdf,
    TundraDraw,
    PcBoard,
    Gif,
    Jpeg,
    Png,
    Bmp,
    WebP,
    Pcx,
    Mp3,
    Ogg,
    Wav,
    Flac,
    Midi,
    Mod,
    S3m,
    Xm,
    It,
    DosExe,
    WindowsExe,
    DosCom,
    C64Prg,
    Html,
    Rtf,
    Pdf,
    Ripscrip,
    Archive,
    Empty,
    Unknown,
};

// The entry's kind from its first count bytes (at most EntryKindSampleRoom
// are read), its whole size, the SAUCE record read from its tail (not
// present when it has none) and its name (a path inside a pack or a file
// name; only the extension of its last part counts).
EntryKind DecideEntryKind(const std::uint8_t* bytes, std::size_t count, std::uint64_t size,
                          const SauceRecord& sauce, const std::string& name);
// The same for an entry read whole: its record is read from its tail.
EntryKind DecideEntryKind(const std::string& wholeEntry, const std::string& name);
// For an entry longer than its first count bytes, at least
// EntryKindSampleRoom (all that the decision reads): the kind those bytes
// settle, whatever its size, its SAUCE record and its name (a signature other
// than PCBoard's, whose text marks leave out a record the bytes may reach),
// so that the rest need not be read; false when they settle none, or when
// count is less.
bool KindSettledByStart(const std::uint8_t* bytes, std::size_t count, EntryKind& kind);

EntryGroup EntryGroupOf(EntryKind kind);
// What a person is told the entry is: "XBin picture", "JPEG image", "MP3
// music", "C64 program", "HTML document", "text art", "empty file".
const char* EntryKindLabel(EntryKind kind);
// A count of entries of a group: "1 image", "215 images", "6 music",
// "2 programs", "1 document", "4 other".
std::string EntryGroupCount(EntryGroup group, std::size_t count);

// A tracker module's title from its header (MOD: 20 bytes at 0, S3M: 28 at
// 0, XM: 20 at 17, IT: 26 at 4) as code page 437 bytes, cut at a NUL and
// without trailing spaces; empty for other kinds and when the bytes stop
// before its end. The bytes are the file's: whoever shows the title escapes it.
std::string ModuleTitle(const std::uint8_t* bytes, std::size_t count, EntryKind kind);
