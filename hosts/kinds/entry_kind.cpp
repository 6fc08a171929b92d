// The table of kinds and the order in which their evidence is weighed.
#include "hosts/kinds/entry_kind.h"

#include <algorithm>
#include <iterator>
#include <utility>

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
// ASCII, ANSI, ANSiMation, Avatar and source code.
constexpr SauceClaim TextClaim = {SauceCharacter, FileTypes({0, 1, 2, 5, 7})};
constexpr SauceClaim RipClaim = {SauceCharacter, FileTypes({3})};
constexpr SauceClaim PcboardClaim = {SauceCharacter, FileTypes({4})};
constexpr SauceClaim HtmlClaim = {SauceCharacter, FileTypes({6})};
constexpr SauceClaim BinClaim = {SauceBinaryText, AnyFileType};
constexpr SauceClaim ModClaim = {SauceAudio, FileTypes({0})};
constexpr SauceClaim ProgramClaim = {SauceExecutable, AnyFileType};
constexpr SauceClaim ArchiveClaim = {SauceArchive, AnyFileType};

// The extension that names a kind, and the shape its bytes must have for
// the name to count.
struct NameClaim {
    const char* extension;             // lower case; null: the name is no evidence
    bool (*shape)(const EntryBytes&);  // null: any bytes
};

constexpr NameClaim NoName = {nullptr, nullptr};
constexpr NameClaim BinName = {"bin", nullptr};
constexpr NameClaim AdfName = {"adf", HasArtworxShape};
constexpr NameClaim ModName = {"mod", HasUntaggedModShape};
constexpr NameClaim ComName = {"com", FitsComSegment};
constexpr NameClaim PrgName = {"prg", HasC64LoadAddress};

struct KindRow {
    EntryKind kind;
    EntryGroup group;
    const char* label;
    bool (*signature)(const EntryBytes&);  // null: the format has none
    SauceClaim sauce;
    NameClaim name;
    std::uint8_t titleAt, titleLength;  // a tracker module's title in its header
};

using G = EntryGroup;
using K = EntryKind;

// The signatures are tried in this order (a Windows program before the DOS
// one it starts with; PCBoard's codes after every binary format).
// clang-format off
constexpr KindRow KindTable[] = {
    // kind         group        label                 signature      SAUCE claim   name     title
    {K::Text,       G::TextArt,  "text art",           nullptr,       TextClaim,    NoName,  0,  0},
    {K::XBin,       G::TextMode, "XBin picture",       IsXBin,        NoClaim,      NoName,  0,  0},
    {K::BinaryText, G::TextMode, "BIN picture",        nullptr,       BinClaim,     BinName, 0,  0},
    {K::ArtworxAdf, G::TextMode, "ArtWorx picture",    nullptr,       NoClaim,      AdfName, 0,  0},
    {K::IceDrawIdf, G::TextMode, "iCE Draw picture",   IsIceDraw,     NoClaim,      NoName,  0,  0},
    {K::TundraDraw, G::TextMode, "TundraDraw picture", IsTundraDraw,  NoClaim,      NoName,  0,  0},
    {K::Gif,        G::Image,    "GIF image",          IsGif,         NoClaim,      NoName,  0,  0},
    {K::Jpeg,       G::Image,    "JPEG image",         IsJpeg,        NoClaim,      NoName,  0,  0},
    {K::Png,        G::Image,    "PNG image",          IsPng,         NoClaim,      NoName,  0,  0},
    {K::Bmp,        G::Image,    "BMP image",          IsBmp,         NoClaim,      NoName,  0,  0},
    {K::WebP,       G::Image,    "WebP image",         IsWebP,        NoClaim,      NoName,  0,  0},
    {K::Pcx,        G::Image,    "PCX image",          IsPcx,         NoClaim,      NoName,  0,  0},
    {K::Mp3,        G::Music,    "MP3 music",          IsMp3,         NoClaim,      NoName,  0,  0},
    {K::Ogg,        G::Music,    "Ogg music",          IsOgg,         NoClaim,      NoName,  0,  0},
    {K::Wav,        G::Music,    "WAV audio",          IsWav,         NoClaim,      NoName,  0,  0},
    {K::Flac,       G::Music,    "FLAC music",         IsFlac,        NoClaim,      NoName,  0,  0},
    {K::Midi,       G::Music,    "MIDI music",         IsMidi,        NoClaim,      NoName,  0,  0},
    {K::Mod,        G::Music,    "MOD module",         IsTaggedMod,   ModClaim,     ModName, 0,  20},
    {K::S3m,        G::Music,    "S3M module",         IsS3m,         NoClaim,      NoName,  0,  28},
    {K::Xm,         G::Music,    "XM module",          IsXm,          NoClaim,      NoName,  17, 20},
    {K::It,         G::Music,    "IT module",          IsIt,          NoClaim,      NoName,  4,  26},
    {K::WindowsExe, G::Program,  "Windows program",    IsWindowsExe,  NoClaim,      NoName,  0,  0},
    {K::DosExe,     G::Program,  "DOS program",        IsDosExe,      NoClaim,      NoName,  0,  0},
    {K::DosCom,     G::Program,  "DOS program",        nullptr,       ProgramClaim, ComName, 0,  0},
    {K::C64Prg,     G::Program,  "C64 program",        IsC64Basic,    NoClaim,      PrgName, 0,  0},
    {K::Html,       G::Document, "HTML document",      IsHtml,        HtmlClaim,    NoName,  0,  0},
    {K::Rtf,        G::Document, "RTF document",       IsRtf,         NoClaim,      NoName,  0,  0},
    {K::Pdf,        G::Document, "PDF document",       IsPdf,         NoClaim,      NoName,  0,  0},
    {K::Ripscrip,   G::Other,    "RIPscrip graphics",  IsRipscrip,    RipClaim,     NoName,  0,  0},
    {K::Archive,    G::Other,    "archive",            IsArchive,     ArchiveClaim, NoName,  0,  0},
    {K::PcBoard,    G::TextMode, "PCBoard picture",    IsPcboardText, PcboardClaim, NoName,  0,  0},
    {K::Empty,      G::Other,    "empty file",         nullptr,       NoClaim,      NoName,  0,  0},
    {K::Unknown,    G::Other,    "unknown file",       nullptr,       NoClaim,      NoName,  0,  0},
};
// clang-format on

constexpr bool EveryKindHasOneRow() {
    for (int kind = 0; kind <= static_cast<int>(EntryKind::Unknown); ++kind) {
        int rows = 0;
        for (const KindRow& row : KindTable) rows += static_cast<int>(row.kind) == kind;
        if (rows != 1) return false;
    }
    return std::size(KindTable) == static_cast<std::size_t>(EntryKind::Unknown) + 1;
}
static_assert(EveryKindHasOneRow(), "the table holds each kind once");

constexpr bool NoSignatureAfterPcboard() {
    bool after = false;
    for (const KindRow& row : KindTable) {
        if (after && row.signature != nullptr) return false;
        after = after || row.kind == EntryKind::PcBoard;
    }
    return after;
}
static_assert(NoSignatureAfterPcboard(), "a signature found before PCBoard's settles the kind");

// In the order of EntryGroup: the word for one entry, and for more.
constexpr std::pair<const char*, const char*> GroupCountWords[] = {
    {"text art", "text art"}, {"text-mode picture", "text-mode pictures"},
    {"image", "images"},      {"music", "music"},
    {"program", "programs"},  {"document", "documents"},
    {"other", "other"}};
static_assert(std::size(GroupCountWords) == static_cast<std::size_t>(EntryGroup::Other) + 1);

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
        if (row.name.extension != nullptr && extension == row.name.extension &&
            (row.name.shape == nullptr || row.name.shape(entry)))
            return row.kind;
    return EntryKind::Unknown;
}

EntryKind DecideEntryKind(const std::string& wholeEntry, const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wholeEntry.data());
    std::size_t tail = std::min(wholeEntry.size(), SauceTailRoom);
    SauceRecord sauce = ReadSauceTail(bytes + wholeEntry.size() - tail, tail);
    return DecideEntryKind(bytes, wholeEntry.size(), wholeEntry.size(), sauce, name);
}

// The signatures in the decision's order up to PCBoard's. Of the checks,
// only MP3's reads the size, and only whether there is more than the bytes.
bool KindSettledByStart(const std::uint8_t* bytes, std::size_t count, EntryKind& kind) {
    if (count < EntryKindSampleRoom) return false;  // a check could read past the bytes
    EntryBytes entry{bytes, EntryKindSampleRoom, std::uint64_t{count} + 1, TextMarks{}};
    for (const KindRow& row : KindTable) {
        if (row.kind == EntryKind::PcBoard) return false;
        if (row.signature == nullptr || !row.signature(entry)) continue;
        kind = row.kind;
        return true;
    }
    return false;
}

EntryGroup EntryGroupOf(EntryKind kind) { return RowOf(kind).group; }

const char* EntryKindLabel(EntryKind kind) { return RowOf(kind).label; }

std::string EntryGroupCount(EntryGroup group, std::size_t count) {
    const auto& [one, more] = GroupCountWords[static_cast<int>(group)];
    return std::to_string(count) + " " + (count == 1 ? one : more);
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
