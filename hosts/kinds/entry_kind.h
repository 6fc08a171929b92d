// What an entry of a pack or a folder is (text art, a text-mode format the
// program does not read, an image, music, a program, a document or the
// rest), decided once from its content for every tool that presents
// entries: magic bytes first, then the SAUCE record's data and file type,
// then whether the bytes read as text, and last the name's extension.
//
// Which evidence decides what:
// - A format with a signature (PNG, GIF, JPEG, BMP, WebP, PCX, XBin, iCE
//   Draw, TundraDraw, MP3, Ogg, WAV, FLAC, MIDI, S3M, XM, IT, a tagged MOD,
//   DOS and Windows EXE, a C64 BASIC program, HTML, RTF, PDF, RIPscrip,
//   archives) is that format only when its signature and the header fields
//   after it are there; neither a SAUCE record nor a name makes it so, and
//   no name or record makes such bytes into anything else.
// - The record decides the formats without a signature: text art (ASCII,
//   ANSI, ANSiMation, Avatar, source), BIN, PCBoard, RIPscrip, HTML, an
//   untagged MOD, archives and programs (COM).
// - Bytes that read as text (text_bytes.h) are text art, or PCBoard when
//   PCBoard colour codes lead; the name cannot change that, so an ANSI named
//   .TXT, .BIN or .PNG is art.
// - Only bytes that have no signature, no record that claims them and do
//   not read as text go by their name, and then only where the bytes have
//   the format's shape: .BIN (a BIN picture), .ADF (a version byte 1 and a
//   palette of VGA levels), .COM (at most a segment), .PRG (a load address),
//   .MOD (a 15-sample module's order table).
// - An empty entry is of the rest ("empty file"); so is RIPscrip, whose
//   vector graphics are no text art.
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

EntryGroup EntryGroupOf(EntryKind kind);
// What a person is told the entry is: "XBin picture", "JPEG image", "MP3
// music", "C64 program", "HTML document", "text art", "empty file".
const char* EntryKindLabel(EntryKind kind);
// The plural word that counts entries of a group: "images", "music",
// "programs", "documents", "other".
const char* EntryGroupCountWord(EntryGroup group);

// A tracker module's title from its header (MOD: 20 bytes at 0, S3M: 28 at
// 0, XM: 20 at 17, IT: 26 at 4) as code page 437 bytes, cut at a NUL and
// without trailing spaces; empty for other kinds and when the bytes stop
// before its end. The bytes are the file's: whoever shows the title escapes it.
std::string ModuleTitle(const std::uint8_t* bytes, std::size_t count, EntryKind kind);
