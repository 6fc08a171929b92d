// The table of kinds and the order in which their evidence is weighed.
#include "hosts/kinds/entry_kind.h"

#include <algorithm>
#include <iterator>

#include "hosts/kinds/signatures.h"
#include "hosts/kinds/text_bytes.h"

namespace {

// The SAUCE data type and the file types of it that a kind claims.
struct SauceClaim {
    std::uint8_t dataType;    // SauceNone: the record is no evidence
    std::uint32_t fileTypes;  // a bit for each file type 0-31
};

constexpr std::uint32_t AnyFileType = 0xFFFFFFFF;  // also those from 32 up (BIN's width)

constexpr std::uint32_t FileTypes(std::initializer_list<int> types) {
    std::uint32_t bits = 0;
    for (int type : types) bits |= 1u << type;
    return bits;
}

constexpr SauceClaim NoClaim = {SauceNone, 0};

struct KindRow {
    EntryKind kind;
    EntryGroup group;
    const char* label;
    bool (*signature)(const EntryBytes&);  // null: the format has none
    SauceClaim sauce;
    const char* extension;              // lower case; null: the name is no evidence
    bool (*shape)(const EntryBytes&);   // what the bytes need for the name to count; null: nothing
    std::uint8_t titleAt, titleLength;  // a tracker module's title in its header
};

using G = EntryGroup;
using K = EntryKind;

// The signatures are tried in this order (a Windows program before the DOS
// one it starts with; PCBoard's codes after every binary format).
constexpr KindRow KindTable[] = {
    // kind, group, label, signature, SAUCE claim, extension, shape, title
    {K::Text,
     G::TextArt,
     "text art",
     nullptr,
     {SauceCharacter, FileTypes({0, 1, 2, 5, 7})},
     nullptr,
     nullptr,
     0,
     0},
    {K::XBin, G::TextMode, "XBin picture", IsXBin, NoClaim, nullptr, nullptr, 0, 0},
    {K::BinaryText,
     G::TextMode,
     "BIN picture",
     nullptr,
     {SauceBinaryText, AnyFileType},
     "bin",
     nullptr,
     0,
     0},
    {K::ArtworxAdf, G::TextMode, "ArtWorx picture", nullptr, NoClaim, "adf", HasArtworxShape, 0, 0},
    {K::IceDrawIdf, G::TextMode, "iCE Draw picture", IsIceDraw, NoClaim, nullptr, nullptr, 0, 0},
    {K::TundraDraw, G::TextMode, "TundraDraw picture", IsTundraDraw, NoClaim, nullptr, nullptr, 0, 0},
    {K::Gif, G::Image, "GIF image", IsGif, NoClaim, nullptr, nullptr, 0, 0},
    {K::Jpeg, G::Image, "JPEG image", IsJpeg, NoClaim, nullptr, nullptr, 0, 0},
    {K::Png, G::Image, "PNG image", IsPng, NoClaim, nullptr, nullptr, 0, 0},
    {K::Bmp, G::Image, "BMP image", IsBmp, NoClaim, nullptr, nullptr, 0, 0},
    {K::WebP, G::Image, "WebP image", IsWebP, NoClaim, nullptr, nullptr, 0, 0},
    {K::Pcx, G::Image, "PCX image", IsPcx, NoClaim, nullptr, nullptr, 0, 0},
    {K::Mp3, G::Music, "MP3 music", IsMp3, NoClaim, nullptr, nullptr, 0, 0},
    {K::Ogg, G::Music, "Ogg music", IsOgg, NoClaim, nullptr, nullptr, 0, 0},
    {K::Wav, G::Music, "WAV audio", IsWav, NoClaim, nullptr, nullptr, 0, 0},
    {K::Flac, G::Music, "FLAC music", IsFlac, NoClaim, nullptr, nullptr, 0, 0},
    {K::Midi, G::Music, "MIDI music", IsMidi, NoClaim, nullptr, nullptr, 0, 0},
    {K::Mod,
     G::Music,
     "MOD module",
     IsTaggedMod,
     {SauceAudio, FileTypes({0})},
     "mod",
     HasUntaggedModShape,
     0,
     20},
    {K::S3m, G::Music, "S3M module", IsS3m, NoClaim, nullptr, nullptr, 0, 28},
    {K::Xm, G::Music, "XM module", IsXm, NoClaim, nullptr, nullptr, 17, 20},
    {K::It, G::Music, "IT module", IsIt, NoClaim, nullptr, nullptr, 4, 26},
    {K::WindowsExe, G::Program, "Windows program", IsWindowsExe, NoClaim, nullptr, nullptr, 0, 0},
    {K::DosExe, G::Program, "DOS program", IsDosExe, NoClaim, nullptr, nullptr, 0, 0},
    {K::DosCom,
     G::Program,
     "DOS program",
     nullptr,
     {SauceExecutable, AnyFileType},
     "com",
     FitsComSegment,
     0,
     0},
    {K::C64Prg, G::Program, "C64 program", IsC64Basic, NoClaim, "prg", HasC64LoadAddress, 0, 0},
    {K::Html, G::Document, "HTML document", IsHtml, {SauceCharacter, FileTypes({6})}, nullptr, nullptr, 0, 0},
    {K::Rtf, G::Document, "RTF document", IsRtf, NoClaim, nullptr, nullptr, 0, 0},
    {K::Pdf, G::Document, "PDF document", IsPdf, NoClaim, nullptr, nullptr, 0, 0},
    {K::Ripscrip,
     G::Other,
     "RIPscrip graphics",
     IsRipscrip,
     {SauceCharacter, FileTypes({3})},
     nullptr,
     nullptr,
     0,
     0},
    {K::Archive, G::Other, "archive", IsArchive, {SauceArchive, AnyFileType}, nullptr, nullptr, 0, 0},
    {K::PcBoard,
     G::TextMode,
     "PCBoard picture",
     IsPcboardText,
     {SauceCharacter, FileTypes({4})},
     nullptr,
     nullptr,
     0,
     0},
    {K::Empty, G::Other, "empty file", nullptr, NoClaim, nullptr, nullptr, 0, 0},
    {K::Unknown, G::Other, "unknown file", nullptr, NoClaim, nullptr, nullptr, 0, 0},
};

constexpr bool EveryKindHasOneRow() {
    for (int kind = 0; kind <= static_cast<int>(EntryKind::Unknown); ++kind) {
        int rows = 0;
        for (const KindRow& row : KindTable) rows += static_cast<int>(row.kind) == kind;
        if (rows != 1) return false;
    }
    return std::size(KindTable) == static_cast<std::size_t>(EntryKind::Unknown) + 1;
}
static_assert(EveryKindHasOneRow(), "the table holds each kind once");

const KindRow& RowOf(EntryKind kind) {
    return *std::find_if(std::begin(KindTable), std::end(KindTable),
                         [kind](const KindRow& row) { return row.kind == kind; });
}

bool Claims(const SauceClaim& claim, const SauceRecord& sauce) {
    if (claim.dataType == SauceNone || claim.dataType != sauce.dataType) return false;
    if (claim.fileTypes == AnyFileType) return true;
    return sauce.fileType < 32 && (claim.fileTypes >> sauce.fileType & 1) != 0;
}

// The extension of the name's last part, in lower case; empty without one.
std::string ExtensionOf(const std::string& name) {
    std::size_t part = name.find_last_of("/\\");
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (part != std::string::npos && dot < part)) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return extension;
}

// The bytes the checks see; the text marks leave out the SAUCE trailer when
// the sample reaches it.
EntryBytes SampleOf(const std::uint8_t* bytes, std::size_t count, std::uint64_t size,
                    const SauceRecord& sauce) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>({count, size, EntryKindSampleRoom}));
    std::uint64_t trailer = sauce.present ? std::min<std::uint64_t>(sauce.trailerSize, size) : 0;
    std::size_t content = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - trailer));
    return {bytes, count, size, CountTextMarks(bytes, content)};
}

}  // namespace

EntryKind DecideEntryKind(const std::uint8_t* bytes, std::size_t count, std::uint64_t size,
                          const SauceRecord& sauce, const std::string& name) {
    if (size == 0) return EntryKind::Empty;
    EntryBytes entry = SampleOf(bytes, count, size, sauce);
    for (const KindRow& row : KindTable)
        if (row.signature != nullptr && row.signature(entry)) return row.kind;
    if (sauce.present)
        for (const KindRow& row : KindTable)
            if (Claims(row.sauce, sauce)) return row.kind;
    if (MarksAreText(entry.marks)) return EntryKind::Text;
    std::string extension = ExtensionOf(name);
    for (const KindRow& row : KindTable)
        if (row.extension != nullptr && extension == row.extension &&
            (row.shape == nullptr || row.shape(entry)))
            return row.kind;
    return EntryKind::Unknown;
}

EntryKind DecideEntryKind(const std::string& wholeEntry, const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wholeEntry.data());
    std::size_t tail = std::min(wholeEntry.size(), SauceTailRoom);
    SauceRecord sauce = ReadSauceTail(bytes + wholeEntry.size() - tail, tail);
    return DecideEntryKind(bytes, wholeEntry.size(), wholeEntry.size(), sauce, name);
}

EntryGroup EntryGroupOf(EntryKind kind) { return RowOf(kind).group; }

const char* EntryKindLabel(EntryKind kind) { return RowOf(kind).label; }

const char* EntryGroupCountWord(EntryGroup group) {
    switch (group) {
        case EntryGroup::TextArt:
            return "text art";
        case EntryGroup::TextMode:
            return "text-mode pictures";
        case EntryGroup::Image:
            return "images";
        case EntryGroup::Music:
            return "music";
        case EntryGroup::Program:
            return "programs";
        case EntryGroup::Document:
            return "documents";
        case EntryGroup::Other:
            return "other";
    }
    return "other";
}

std::string ModuleTitle(const std::uint8_t* bytes, std::size_t count, EntryKind kind) {
    const KindRow& row = RowOf(kind);
    std::size_t end = std::size_t{row.titleAt} + row.titleLength;
    if (row.titleLength == 0 || count < end) return "";
    std::string title;
    for (std::size_t i = row.titleAt; i < end && bytes[i] != 0; ++i) title += static_cast<char>(bytes[i]);
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}
