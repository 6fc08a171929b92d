#include "hosts/kinds/signatures.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

// Whether the bytes at offset at are text.
bool Has(const EntryBytes& entry, std::size_t at, std::string_view text) {
    return at <= entry.count && text.size() <= entry.count - at &&
           std::memcmp(entry.bytes + at, text.data(), text.size()) == 0;
}

bool HasAny(const EntryBytes& entry, std::size_t at, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts)
        if (Has(entry, at, text)) return true;
    return false;
}

// Little-endian numbers; the caller has checked that the bytes reach them.
std::uint32_t Word(const EntryBytes& entry, std::size_t at) {
    return static_cast<std::uint32_t>(entry.bytes[at] | entry.bytes[at + 1] << 8);
}

std::uint32_t DoubleWord(const EntryBytes& entry, std::size_t at) {
    return Word(entry, at) | Word(entry, at + 2) << 16;
}

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

char Lower(std::uint8_t byte) { return static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte); }

// The length of the MPEG audio layer III frame whose header is at at; 0 when
// no valid header is there (reserved version, layer, bit rate or rate).
std::size_t Mp3FrameLength(const EntryBytes& entry, std::size_t at) {
    if (at > entry.count || entry.count - at < 4) return 0;
    const std::uint8_t* header = entry.bytes + at;
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return 0;
    unsigned version = header[1] >> 3 & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    unsigned layer = header[1] >> 1 & 3;    // 1 layer III
    unsigned bitRate = header[2] >> 4;      // 0 free format, 15 reserved
    unsigned rate = header[2] >> 2 & 3;     // 3 reserved
    if (version == 1 || layer != 1 || bitRate == 0 || bitRate == 15 || rate == 3) return 0;
    static constexpr unsigned Mpeg1Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                               112, 128, 160, 192, 224, 256, 320};
    static constexpr unsigned Mpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr unsigned Mpeg1Rates[3] = {44100, 48000, 32000};
    bool mpeg1 = version == 3;
    unsigned hertz = Mpeg1Rates[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    unsigned kbps = mpeg1 ? Mpeg1Kbps[bitRate] : Mpeg2Kbps[bitRate];
    unsigned padding = header[2] >> 1 & 1;
    return (mpeg1 ? 144000u : 72000u) * kbps / hertz + padding;
}

}  // namespace

bool IsXBin(const EntryBytes& entry) { return Has(entry, 0, "XBIN\x1A") && entry.count >= 11; }

// 04h and the version, then the window's corners.
bool IsIceDraw(const EntryBytes& entry) {
    return entry.count >= 12 && entry.bytes[0] == 0x04 && HasAny(entry, 1, {"1.3", "1.4"});
}

bool IsTundraDraw(const EntryBytes& entry) { return Has(entry, 0, "\x18TUNDRA24"); }

bool IsPcboardText(const EntryBytes& entry) { return MarksArePcboard(entry.marks); }

// A version byte 1, then a palette of 64 VGA colours (levels 0-63) and a
// font of 4,096 bytes before the cells.
bool HasArtworxShape(const EntryBytes& entry) {
    constexpr std::size_t PaletteBytes = 192, FontBytes = 4096;
    if (entry.size < 1 + PaletteBytes + FontBytes || entry.count < 1 + PaletteBytes) return false;
    if (entry.bytes[0] != 1) return false;
    for (std::size_t i = 1; i <= PaletteBytes; ++i)
        if (entry.bytes[i] > 63) return false;
    return true;
}

bool IsGif(const EntryBytes& entry) { return HasAny(entry, 0, {"GIF87a", "GIF89a"}) && entry.count >= 13; }

bool IsJpeg(const EntryBytes& entry) {
    return Has(entry, 0, "\xFF\xD8\xFF") && entry.count >= 4 && entry.bytes[3] >= 0xC0;
}

bool IsPng(const EntryBytes& entry) { return Has(entry, 0, "\x89PNG\r\n\x1A\n") && Has(entry, 12, "IHDR"); }

// "BM", reserved bytes 0, and the size of one of the known info headers.
bool IsBmp(const EntryBytes& entry) {
    if (!Has(entry, 0, "BM") || entry.count < 18 || DoubleWord(entry, 6) != 0) return false;
    std::uint32_t infoSize = DoubleWord(entry, 14);
    for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (infoSize == known) return true;
    return false;
}

bool IsWebP(const EntryBytes& entry) { return Has(entry, 0, "RIFF") && Has(entry, 8, "WEBPVP8"); }

// ZSoft's marker 0Ah, a known version, run-length encoding, 1-8 bits a pixel
// in 1-4 planes and a window whose corners are in order.
bool IsPcx(const EntryBytes& entry) {
    constexpr std::size_t HeaderBytes = 128;
    if (entry.count < HeaderBytes || entry.bytes[0] != 0x0A || entry.bytes[2] != 1) return false;
    std::uint8_t version = entry.bytes[1], bits = entry.bytes[3], planes = entry.bytes[65];
    bool knownVersion = version == 0 || (version >= 2 && version <= 5);
    bool knownDepth = (bits == 1 || bits == 2 || bits == 4 || bits == 8) && planes >= 1 && planes <= 4;
    return knownVersion && knownDepth && Word(entry, 4) <= Word(entry, 8) &&
           Word(entry, 6) <= Word(entry, 10);
}

// An ID3v2 tag (version 2-4, a size in 7-bit bytes), or a layer III frame
// followed by another where the bytes reach it, or that the entry holds whole.
bool IsMp3(const EntryBytes& entry) {
    if (Has(entry, 0, "ID3") && entry.count >= 10) {
        const std::uint8_t* tag = entry.bytes;
        bool sizeIsSyncSafe = ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0;
        return tag[3] >= 2 && tag[3] <= 4 && tag[4] != 0xFF && sizeIsSyncSafe;
    }
    std::size_t length = Mp3FrameLength(entry, 0);
    if (length == 0) return false;
    if (length + 4 <= entry.count) return Mp3FrameLength(entry, length) != 0;
    return entry.count < entry.size || entry.size >= length;
}

bool IsOgg(const EntryBytes& entry) {
    return Has(entry, 0, std::string_view("OggS\0", 5)) && entry.count >= 27;
}

bool IsWav(const EntryBytes& entry) {
    return Has(entry, 0, "RIFF") && Has(entry, 8, "WAVE") && entry.count >= 16;
}

// "fLaC" and the header of its first metadata block, the stream info.
bool IsFlac(const EntryBytes& entry) {
    return Has(entry, 0, "fLaC") && entry.count >= 8 && (entry.bytes[4] & 0x7F) == 0;
}

bool IsMidi(const EntryBytes& entry) {
    return Has(entry, 0, std::string_view("MThd\0\0\0\6", 8)) && entry.count >= 14;
}

// The tag at 1080 of a 31-sample module: the trackers' own, or the number of
// channels in digits ("6CHN", "16CH", "32CN").
bool IsTaggedMod(const EntryBytes& entry) {
    constexpr std::size_t TagAt = 1080;
    if (entry.count < TagAt + 4) return false;
    if (HasAny(entry, TagAt, {"M.K.", "M!K!", "M&K!", "FLT4", "FLT8", "CD81", "OKTA", "OCTA", "N.T."}))
        return true;
    const std::uint8_t* tag = entry.bytes + TagAt;
    if (IsDigit(tag[0]) && Has(entry, TagAt + 1, "CHN")) return true;
    if (Has(entry, TagAt, "TDZ") && IsDigit(tag[3])) return true;
    return IsDigit(tag[0]) && IsDigit(tag[1]) && (Has(entry, TagAt + 2, "CH") || Has(entry, TagAt + 2, "CN"));
}

// A 15-sample module has no tag: its 15 sample volumes (at most 64), its song
// length (1-128) and its 128 pattern numbers (below 128) must be plausible.
bool HasUntaggedModShape(const EntryBytes& entry) {
    constexpr std::size_t Samples = 15, SampleBytes = 30, SongAt = 20 + Samples * SampleBytes;
    if (entry.count < SongAt + 2 + 128) return false;
    for (std::size_t sample = 0; sample < Samples; ++sample)
        if (entry.bytes[20 + sample * SampleBytes + 25] > 64) return false;
    std::uint8_t songLength = entry.bytes[SongAt];
    if (songLength == 0 || songLength > 128) return false;
    for (std::size_t i = 0; i < 128; ++i)
        if (entry.bytes[SongAt + 2 + i] >= 128) return false;
    return true;
}

bool IsS3m(const EntryBytes& entry) { return Has(entry, 44, "SCRM"); }

bool IsXm(const EntryBytes& entry) { return Has(entry, 0, "Extended Module: ") && entry.count >= 60; }

bool IsIt(const EntryBytes& entry) { return Has(entry, 0, "IMPM") && entry.count >= 32; }

// A DOS program whose header's offset 3Ch leads to a PE header.
bool IsWindowsExe(const EntryBytes& entry) {
    if (!IsDosExe(entry) || entry.count < 64) return false;
    return Has(entry, DoubleWord(entry, 0x3C), std::string_view("PE\0\0", 4));
}

// "MZ" and a header whose last page holds fewer than 512 bytes and whose
// pages hold the header itself.
bool IsDosExe(const EntryBytes& entry) {
    if (!HasAny(entry, 0, {"MZ", "ZM"}) || entry.count < 28) return false;
    std::uint32_t lastPageBytes = Word(entry, 2), pages = Word(entry, 4), headerParagraphs = Word(entry, 8);
    return lastPageBytes < 512 && pages >= 1 && headerParagraphs * 16 <= pages * 512;
}

// A COM program is loaded into one 64 KiB segment after its 256-byte prefix.
bool FitsComSegment(const EntryBytes& entry) { return entry.size <= 0x10000 - 0x100; }

// A BASIC program loaded at 0801h: its first line's link points past the
// line, and the byte before the next line ends the first one.
bool IsC64Basic(const EntryBytes& entry) {
    constexpr std::uint32_t Start = 0x0801;
    if (!Has(entry, 0, "\x01\x08") || entry.count < 8) return false;
    std::uint32_t next = Word(entry, 2);
    if (next < Start + 5) return false;
    std::size_t lineEnd = next - Start + 1;
    return lineEnd < entry.count && entry.bytes[lineEnd] == 0;
}

// Any other program for the C64 starts with the address it loads at.
bool HasC64LoadAddress(const EntryBytes& entry) { return entry.size >= 3 && entry.size <= 0x10000 + 2; }

// After a byte order mark and blanks, one of the tags a page starts with.
bool IsHtml(const EntryBytes& entry) {
    std::size_t at = Has(entry, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < entry.count && (entry.bytes[at] == ' ' || entry.bytes[at] == '\t' ||
                                entry.bytes[at] == '\r' || entry.bytes[at] == '\n'))
        ++at;
    for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<title", "<meta"}) {
        if (at > entry.count || entry.count - at < tag.size()) continue;
        std::size_t i = 0;
        while (i < tag.size() && Lower(entry.bytes[at + i]) == tag[i]) ++i;
        if (i == tag.size()) return true;
    }
    return false;
}

bool IsRtf(const EntryBytes& entry) { return Has(entry, 0, "{\\rtf"); }

bool IsPdf(const EntryBytes& entry) { return Has(entry, 0, "%PDF-"); }

bool IsRipscrip(const EntryBytes& entry) { return Has(entry, 0, "!|") && entry.count >= 3; }

// Archives that the pack reader did not open (damaged, or of a method it
// lacks): ZIP, RAR, 7-Zip, gzip, LHA, ARJ and tar.
bool IsArchive(const EntryBytes& entry) {
    if (HasAny(entry, 0, {"PK\x03\x04", "PK\x05\x06", "Rar!\x1A\x07", "7z\xBC\xAF\x27\x1C", "\x1F\x8B\x08"}))
        return true;
    if (Has(entry, 2, "-lh") && Has(entry, 6, "-")) return true;
    if (Has(entry, 0, "\x60\xEA") && entry.count >= 4 && Word(entry, 2) <= 2600) return true;
    return Has(entry, 257, "ustar");
}
