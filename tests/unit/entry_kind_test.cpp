// The kinds of entries: the real art of the shared samples and packs (read
// through the pack reader) under their own names and misleading ones, and
// small fixtures of our own for every kind, misnamed, cut short and odd.
#include "hosts/kinds/entry_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "hosts/kinds/text_bytes.h"
#include "packs/pack.h"
#include "tests/unit/kind_fixtures.h"

// Failures name the kinds.
void PrintTo(EntryKind kind, std::ostream* out) {
    *out << EntryKindLabel(kind) << " (" << static_cast<int>(kind) << ")";
}

namespace {

namespace fs = std::filesystem;
using K = EntryKind;
using namespace kind_fixtures;

// Binary mode keeps carriage returns and 0x1A bytes as they are on disk. A file that cannot be
// opened gives an empty string, not an error; the sample test then fails on it, since empty bytes
// are not of kind Text.
std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular entry of the pack, read whole through the pack reader, by name.
std::map<std::string, std::string> PackEntries(const fs::path& path) {
    // Holds copies of the names and the bytes, so the result stays valid after the pack is closed.
    // An entry without content is kept too, as an empty string.
    std::map<std::string, std::string> entries;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // One null check covers both failures, a file that does not open and a file that is no pack.
    // The descriptor is closed here only when there is no pack; otherwise ClosePack is the one
    // call at the end.
    PackArchive* pack = fd < 0 ? nullptr : OpenPack(fd);
    if (pack == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        if (fd >= 0) close(fd);
        return entries;
    }
    std::vector<std::uint8_t> chunk(16384);
    for (std::size_t i = 0; i < PackEntryCount(*pack); ++i) {
        // Entries of other kinds have no content to decide on, and the table of expected entries
        // does not list them.
        if (PackEntryAt(*pack, i).kind != PackEntryKind::File) continue;
        std::string bytes;
        PackReader* reader = OpenPackEntry(*pack, i);
        // Declared outside the loop because its last value is the verdict: the loop stops on 0 at
        // the end of the entry and on a negative number when reading fails.
        long n;
        while ((n = ReadPackEntry(*reader, chunk.data(), chunk.size())) > 0)
            bytes.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        // A failed read is recorded but does not stop the function, so the reader is still closed
        // and the bytes read so far are still stored.
        EXPECT_EQ(n, 0) << PackEntryAt(*pack, i).name << " cannot be read";
        ClosePackEntry(reader);
        // The name is the key, so a second entry of the same name would replace the first.
        entries[PackEntryAt(*pack, i).name] = bytes;
    }
    ClosePack(pack);
    return entries;
}

// The length check comes first because size() - 4 is unsigned and would wrap for a shorter name.
// Case is ignored, so "ART.ANS" and "art.Ans" both pass, and so does the bare name ".ans".
bool EndsWithAns(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // The cast to unsigned char is needed: tolower is undefined for negative values, which a plain
    // char can hold for bytes from 0x80 up.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".ans";
}

// The text rule on its own, without the record's word: whether the entry's
// first bytes before its SAUCE trailer read as text.
bool ContentReadsAsText(const std::string& bytes) {
    // The record is looked for in the tail, so at most the last SauceTailRoom bytes are handed
    // over; a shorter entry is passed whole.
    SauceRecord sauce =
        ReadSauceTail(bytes.size() > SauceTailRoom ? bytes.substr(bytes.size() - SauceTailRoom) : bytes);
    // The trailer is taken off before the cap is applied. With a trailerSize of 129, an entry of
    // 1000 bytes has 871 counted, and one of 100000 bytes has the first 65536. The subtraction is
    // unsigned, so trailerSize must not exceed the entry's size.
    std::size_t content =
        std::min(bytes.size() - (sauce.present ? sauce.trailerSize : 0), EntryKindSampleRoom);
    return MarksAreText(CountTextMarks(reinterpret_cast<const std::uint8_t*>(bytes.data()), content));
}

// A name tells nothing that content has decided: each real file is of the
// same kind under any of these.
const char* const MisleadingNames[] = {"MISNAMED.ANS", "MISNAMED.TXT", "MISNAMED.PNG", "MISNAMED.BIN",
                                       "MISNAMED"};

// Checks each sample three ways: the whole decision under its own name, the text rule alone, and
// the whole decision under the misleading names. The second shows that the content is enough,
// without help from a record or a name.
TEST(EntryKindOfRealFiles, EverySampleIsTextArt) {
    const fs::path samples = TESSARIN_SAMPLES_DIR;
    // A checkout without the samples skips the test instead of failing it.
    if (!fs::is_directory(samples)) GTEST_SKIP() << "no samples at " << samples;
    int files = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(samples)) {
        if (!file.is_regular_file()) continue;
        std::string bytes = ReadWholeFile(file.path());
        std::string name = file.path().filename().string();
        EXPECT_EQ(DecideEntryKind(bytes, name), K::Text) << name;
        EXPECT_TRUE(ContentReadsAsText(bytes)) << name;
        for (const char* misleading : MisleadingNames)
            EXPECT_EQ(DecideEntryKind(bytes, misleading), K::Text) << name << " as " << misleading;
        ++files;
    }
    // The loop would pass without checking anything if the directory were empty, so a minimum
    // number of files is required as well.
    EXPECT_GT(files, 30);
}

// A row is matched by pack and exact name, case included: "file_id.diz" of one pack and
// "FILE_ID.DIZ" of another are separate rows.
struct RealEntry {
    const char* pack;
    const char* name;
    EntryKind kind;
};

// Every entry of the packs that is not named .ans (those are all text art).
const RealEntry PackEntriesNotNamedAns[] = {
    {"1980.ZIP", "2m-imsoyours.xb", K::XBin},
    {"1980.ZIP", "k1-1980.xb", K::XBin},
    {"1980.ZIP", "zO-EVA.xb", K::XBin},
    {"1980.ZIP", "tcf - UUDDLRLRBA.xb", K::XBin},
    {"1980.ZIP", "2m-ektoplazm.xb", K::XBin},
    {"1980.ZIP", "goo-block80s.xb", K::XBin},
    {"1980.ZIP", "r5-B7+WC.bin", K::BinaryText},
    {"1980.ZIP", "r5-XVOL1.BIN", K::BinaryText},
    {"1980.ZIP", "acidt-ochentas.prg", K::C64Prg},
    {"1980.ZIP", "acidt-ochentas.png", K::Png},
    {"1980.ZIP", "file_id.diz", K::Text},
    {"BLOCKALY.ZIP", "tcf - 24 - Layne.bin", K::BinaryText},
    {"BLOCKALY.ZIP", "cl!-cl!.xb", K::XBin},
    {"BLOCKALY.ZIP", "zO-Love_me_again.xb", K::XBin},
    {"BLOCKALY.ZIP", "iks-bottom.xb", K::XBin},
    {"BLOCKALY.ZIP", "may-enz0.tnd", K::TundraDraw},
    {"BLOCKALY.ZIP", "FILE_ID.DIZ", K::Text},
    {"BLOCKMAN.ZIP", "HB-COOKING.PNG", K::Png},
    {"BLOCKMAN.ZIP", "HB-RAZOR.PNG", K::Png},
    {"BLOCKMAN.ZIP", "HB-HHH.PNG", K::Png},
    {"BLOCKMAN.ZIP", "HB-JAKE.PNG", K::Png},
    {"BLOCKMAN.ZIP", "HB-SGT.PNG", K::Png},
    {"BLOCKMAN.ZIP", "FILE_ID.DIZ", K::Text},
};

// Compares the table and the packs in both directions. An entry that is neither listed nor named
// .ans fails, and so does a listed entry that its pack lacks. Changing a pack therefore means
// changing the table too.
TEST(EntryKindOfRealFiles, EveryPackEntryIsOfItsKind) {
    const fs::path packs = TESSARIN_PACKS_DIR;
    if (!fs::is_directory(packs)) GTEST_SKIP() << "no packs at " << packs;
    for (const char* packName : {"1980.ZIP", "BLOCKALY.ZIP", "BLOCKMAN.ZIP"}) {
        std::map<std::string, std::string> entries = PackEntries(packs / packName);
        // PackEntries gives an empty map when the pack does not open. The assertion ends the whole
        // test, so the packs after this one are not looked at.
        ASSERT_FALSE(entries.empty()) << packName;
        // Built afresh for each pack, because the same name can occur in more than one:
        // FILE_ID.DIZ is in both BLOCKALY.ZIP and BLOCKMAN.ZIP.
        std::map<std::string, EntryKind> expected;
        for (const RealEntry& entry : PackEntriesNotNamedAns)
            if (std::string(entry.pack) == packName) expected[entry.name] = entry.kind;
        for (const auto& [name, bytes] : entries) {
            SCOPED_TRACE(std::string(packName) + ": " + name);
            auto listed = expected.find(name);
            ASSERT_TRUE(listed != expected.end() || EndsWithAns(name)) << "an entry the table does not know";
            // A row in the table wins; the default of text art is reached only by names ending in
            // .ans, as the assertion above has ruled out the others.
            EntryKind kind = listed != expected.end() ? listed->second : K::Text;
            EXPECT_EQ(DecideEntryKind(bytes, name), kind);
            // Tests the text rule from both sides: it must accept the text entries and must also
            // refuse the pictures, programs and images.
            EXPECT_EQ(ContentReadsAsText(bytes), kind == K::Text);
            for (const char* misleading : MisleadingNames)
                EXPECT_EQ(DecideEntryKind(bytes, misleading), kind) << "as " << misleading;
            // Struck off only after its last use, since erasing makes the iterator invalid. What
            // remains after the loop was listed but not found.
            if (listed != expected.end()) expected.erase(listed);
        }
        for (const auto& [name, kind] : expected) ADD_FAILURE() << packName << " lacks " << name;
    }
}

// Our own fixtures (kind_fixtures.h).

struct Fixture {
    // Printed on failure, and also the key by which WhatTheFirstBytesSettleStands finds its
    // fixtures. A label changed here must be changed there too, or that check is silently no
    // longer made.
    const char* what;
    // May hold NUL bytes. A literal with NULs inside needs its length spelled out, as in
    // std::string("OggS\0\2", 6), or it would end at the first one.
    std::string bytes;
    const char* name;
    EntryKind kind;
};

// Pairs most formats with a name that fits and one that does not. Kinds with a signature keep
// their kind under both, while BIN, ArtWorx, COM, C64 machine code and the 15-sample MOD become
// Unknown under a wrong name unless a SAUCE record speaks for them.
std::vector<Fixture> Fixtures() {
    // Some rows sit right at a limit. The refused ArtWorx palette repeats 0x40, which is 64, one
    // above the top level of 63. The cut MOD keeps 1082 bytes, so two of the four tag bytes at
    // 1080 are left. The BASIC line loads at 0x0801 and links to 0x0840, 63 bytes on, though only
    // 7 bytes follow the address. In the iCE Draw row "\x04" stands apart from "1.4" because a hex
    // escape swallows the hex digits after it.
    return {
        // Text art, under any name.
        {"ANSI", Ansi, "ART.ANS", K::Text},
        {"ANSI named .TXT", Ansi, "ART.TXT", K::Text},
        {"ANSI named .PNG", Ansi, "ART.PNG", K::Text},
        {"ANSI named .BIN", Ansi, "ART.BIN", K::Text},
        {"ASCII", "  /\\_/\\\r\n ( o.o )\r\n  > ^ <\r\n", "CAT.ASC", K::Text},
        {"UTF-8 NFO", "\xE2\x95\x94\xE2\x95\x90 release \xE2\x95\x97\n", "GROUP.NFO", K::Text},
        {"ANSI with a few NULs", WithNuls(Ansi, 6), "NULS.ANS", K::Text},
        {"blank cells as NULs, a third", WithNuls(Ansi, 30), "PABLO.ANS", K::Text},
        {"NULs in more than two of five bytes", WithNuls("some text", 8), "NULS.ANS", K::Unknown},
        {"UTF-16 text", std::string("\xFF\xFEH\0i\0!\0\r\0\n\0", 12), "README.TXT", K::Unknown},
        {"a SAUCE claims binary-looking bytes as ANSI", BinCells() + SauceTail(SauceCharacter, 1), "X.BIN",
         K::Text},
        {"text before a record padded with NULs", "Hi!\r\n" + SauceTail(SauceNone, 0), "HI.ANS", K::Text},
        {"a record and nothing before it", SauceTail(SauceNone, 0).substr(1), "ONLY.ANS", K::Unknown},
        // Text-mode formats.
        {"XBin", XBin(), "PIC.XB", K::XBin},
        {"XBin named .ANS", XBin(), "PIC.ANS", K::XBin},
        {"iCE Draw",
         "\x04"
         "1.4" +
             Bytes({0, 0, 0, 0, 79, 0, 0, 0}) + BinCells(),
         "PIC.IDF", K::IceDrawIdf},
        {"TundraDraw", "\x18TUNDRA24" + Bytes({2, 0, 0, 0x10, 1, 'A', 6, 0, 0, 0, 0xAA, 0, 0, 0}), "PIC.TND",
         K::TundraDraw},
        {"BIN", BinCells(), "PIC.BIN", K::BinaryText},
        {"BIN by its SAUCE, named .ANS", BinCells() + SauceTail(SauceBinaryText, 40), "PIC.ANS",
         K::BinaryText},
        {"BIN without SAUCE named .ANS", BinCells(), "PIC.ANS", K::Unknown},
        {"ArtWorx", ArtworxAdf(), "PIC.ADF", K::ArtworxAdf},
        {"ArtWorx named .ANS", ArtworxAdf(), "PIC.ANS", K::Unknown},
        {"a palette above level 63 named .ADF", "\x01" + std::string(192, '\x40') + std::string(4200, '\x07'),
         "PIC.ADF", K::Unknown},
        {"PCBoard", "@X0FHello @X1Fworld\r\n@X07bye\r\n", "PIC.PCB", K::PcBoard},
        {"PCBoard by its SAUCE", "plain text\r\n" + SauceTail(SauceCharacter, 4), "PIC.TXT", K::PcBoard},
        {"ANSI that mentions one @X code", Ansi + "@X0F", "ART.ANS", K::Text},
        // Images, under any name.
        {"PNG", Png(), "PIC.PNG", K::Png},
        {"PNG named .ANS", Png(), "PIC.ANS", K::Png},
        {"GIF", "GIF89a" + Bytes({1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}) + ",", "PIC.GIF",
         K::Gif},
        {"JPEG named .TXT", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF" + std::string(12, '\0'),
         "PIC.TXT", K::Jpeg},
        {"BMP", "BM" + Bytes({70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}) + std::string(52, '\0'),
         "PIC.BMP", K::Bmp},
        {"WebP", "RIFF" + Bytes({30, 0, 0, 0}) + "WEBPVP8 " + std::string(22, '\0'), "PIC.WEBP", K::WebP},
        {"PCX", Pcx(), "PIC.PCX", K::Pcx},
        // Music, under any name.
        {"MP3 with an ID3 tag", "ID3" + Bytes({3, 0, 0, 0, 0, 0, 10}) + std::string(10, '\0') + Mp3Frames(),
         "SONG.MP3", K::Mp3},
        {"MP3 frames named .ANS", Mp3Frames(), "SONG.ANS", K::Mp3},
        {"Ogg", std::string("OggS\0\2", 6) + std::string(40, '\0'), "SONG.OGG", K::Ogg},
        {"WAV", "RIFF" + Bytes({36, 0, 0, 0}) + "WAVEfmt " + std::string(24, '\0'), "SONG.WAV", K::Wav},
        {"FLAC", "fLaC" + Bytes({0x80, 0, 0, 34}) + std::string(34, '\0'), "SONG.FLAC", K::Flac},
        {"MIDI", std::string("MThd\0\0\0\6\0\1\0\1\0\x60", 14) + "MTrk", "SONG.MID", K::Midi},
        {"MOD named .ANS", TaggedMod("tune"), "SONG.ANS", K::Mod},
        {"MOD with a channel count tag", TaggedMod("tune").replace(1080, 4, "12CH"), "SONG.MOD", K::Mod},
        {"15-sample MOD", UntaggedMod(), "SONG.MOD", K::Mod},
        {"15-sample MOD by its SAUCE", UntaggedMod() + SauceTail(SauceAudio, 0), "SONG.ANS", K::Mod},
        {"15-sample MOD named .ANS", UntaggedMod(), "SONG.ANS", K::Unknown},
        {"S3M", S3m("tune"), "SONG.S3M", K::S3m},
        {"XM", Xm("tune"), "SONG.XM", K::Xm},
        {"IT", It("tune"), "SONG.IT", K::It},
        // Programs.
        {"DOS EXE named .ANS", DosExe(), "TOOL.ANS", K::DosExe},
        {"Windows EXE", WindowsExe(), "TOOL.EXE", K::WindowsExe},
        {"COM", ComProgram, "TOOL.COM", K::DosCom},
        {"COM named .TXT", ComProgram, "TOOL.TXT", K::Unknown},
        {"COM too large for a segment", ComProgram + std::string(70000, '\x01'), "TOOL.COM", K::Unknown},
        {"C64 BASIC program named .ANS", C64Basic(), "DEMO.ANS", K::C64Prg},
        {"C64 machine code", C64Code, "DEMO.PRG", K::C64Prg},
        {"C64 machine code named .ANS", C64Code, "DEMO.ANS", K::Unknown},
        // Documents.
        {"HTML", "\xEF\xBB\xBF\r\n  <!DOCTYPE HTML>\n<html><body>art</body></html>", "INFO.ANS", K::Html},
        {"HTML without a doctype", "<HTML><HEAD><TITLE>x</TITLE>", "INFO.HTM", K::Html},
        {"HTML by its SAUCE", "<p>news</p>" + SauceTail(SauceCharacter, 6), "NEWS.TXT", K::Html},
        {"RTF", "{\\rtf1\\ansi\\deff0 {\\fonttbl}}", "NOTE.TXT", K::Rtf},
        {"PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "NOTE.PDF", K::Pdf},
        // The rest.
        {"RIPscrip", "!|*|W00|S0100|c0F|R00001122|#|#|#\r\n", "SCREEN.RIP", K::Ripscrip},
        {"RIPscrip by its SAUCE", "|c0F|R00001122\r\n" + SauceTail(SauceCharacter, 3), "SCREEN.ANS",
         K::Ripscrip},
        {"an archive the pack reader left", "Rar!\x1A\x07" + Bytes({0, 0xCF, 0x90, 0x73, 0, 0, 0x0D}),
         "ART.RAR", K::Archive},
        {"empty", "", "EMPTY.ANS", K::Empty},
        {"binary data", Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), "DATA.ANS", K::Unknown},
        // Headers cut short: a signature with too few bytes after it is not
        // the format; such bytes are what they read as.
        {"PNG signature alone", "\x89PNG\r\n\x1A\n", "PIC.PNG", K::Text},
        {"XBin header cut", "XBIN\x1A" + Bytes({80, 0, 2}), "PIC.XB", K::Unknown},
        {"GIF header cut", "GIF89a" + Bytes({1, 0}), "PIC.GIF", K::Unknown},
        {"JPEG marker cut", Bytes({0xFF, 0xD8, 0xFF}), "PIC.JPG", K::Text},
        {"ID3 tag cut", "ID3" + Bytes({3, 0}), "SONG.MP3", K::Unknown},
        {"one MP3 frame header, no frame", Bytes({0xFF, 0xFB, 0x90, 0x00}), "SONG.MP3", K::Text},
        {"MP3 frame followed by no frame", Mp3Frames().substr(0, 417) + "\x1B[0m junk", "SONG.MP3",
         K::Unknown},
        {"MOD cut inside its tag", TaggedMod("tune").substr(0, 1082), "SONG.MOD", K::Unknown},
        {"S3M cut before its tag", S3m("tune").substr(0, 46), "SONG.S3M", K::Unknown},
        {"XM header cut", "Extended Module: tune", "SONG.XM", K::Text},
        {"IT header cut", "IMPMtune", "SONG.IT", K::Text},
        {"EXE header cut", "MZ" + Bytes({0x90, 0, 3, 0}), "TOOL.EXE", K::Unknown},
        {"MZ starting a text", "MZ presents: the art of 1994\r\n", "MZ.NFO", K::Text},
        {"BASIC line whose link points past the bytes",
         Bytes({0x01, 0x08, 0x40, 0x08, 0x0A, 0x00, 0x9E, '2', '0'}), "DEMO.ANS", K::Unknown},
        {"PCX header cut", Pcx().substr(0, 100), "PIC.PCX", K::Unknown},
    };
}

TEST(EntryKindOfFixtures, EachIsOfItsKind) {
    for (const Fixture& fixture : Fixtures())
        EXPECT_EQ(DecideEntryKind(fixture.bytes, fixture.name), fixture.kind)
            << fixture.what << " (" << EntryKindLabel(DecideEntryKind(fixture.bytes, fixture.name)) << ")";
}

// What an entry's first 64 KiB settle stands whatever comes after them (here
// a SAUCE record that claims BIN, under a name that says ANSI): the
// signatures do; text, PCBoard and the formats known by their record or
// their name are left to the whole decision, and so is a start too short.
TEST(EntryKindOfFixtures, WhatTheFirstBytesSettleStands) {
    // The keys are the labels of Fixture::what. A fixture in neither this map nor the set below
    // may be settled or not; if it is, the whole decision must still agree with it.
    const std::map<std::string, EntryKind> settle = {{"XBin named .ANS", K::XBin},
                                                     {"PNG named .ANS", K::Png},
                                                     {"MP3 frames named .ANS", K::Mp3},
                                                     {"DOS EXE named .ANS", K::DosExe},
                                                     {"HTML", K::Html}};
    const std::set<std::string> leave = {"ANSI", "BIN", "PCBoard", "COM", "ArtWorx", "HTML by its SAUCE"};
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.what);
        // The noise makes even the empty fixture long enough for a full sample. The pointer below
        // refers to this string, so it must stay unchanged while the pointer is in use.
        const std::string start = fixture.bytes + Noise(EntryKindSampleRoom);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(start.data());
        EntryKind settled = K::Unknown;
        bool isSettled = KindSettledByStart(bytes, EntryKindSampleRoom, settled);
        if (isSettled) {
            // The record has to be the very last thing in the entry, because it is read from the
            // tail. Both the record and the name argue against the settled kind here, and neither
            // may change it.
            EXPECT_EQ(DecideEntryKind(start + Noise(1000) + SauceTail(SauceBinaryText, 80), "LONG.ANS"),
                      settled);
        }
        if (settle.count(fixture.what) != 0) {
            // The flag is tested along with the kind, since a kind left in the variable means
            // nothing when the function returns false.
            EXPECT_TRUE(isSettled && settled == settle.at(fixture.what));
        }
        if (leave.count(fixture.what) != 0) {
            EXPECT_FALSE(isSettled) << EntryKindLabel(settled);
        }
        // One byte short of a full sample, 65535, is refused for every fixture, even those whose
        // signature stands in the first few bytes.
        EXPECT_FALSE(KindSettledByStart(bytes, EntryKindSampleRoom - 1, settled));
    }
}

// The first bytes, the size and the record come apart: only the first 64 KiB
// are read, and a record passed in counts as read from the tail.
TEST(EntryKindOfFixtures, ReadsTheFirstBytesTheSizeAndTheRecordGiven) {
    // Fills the sample exactly, so the 4096 bytes of 0x01 added next begin at the first byte that
    // must not be looked at. If they were counted, the text could be taken for data.
    std::string text(EntryKindSampleRoom, 'a');
    std::string textThenData = text + std::string(4096, '\x01');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(textThenData.data());
    SauceRecord none;
    // The arguments are the bytes at hand, how many there are, the size of the whole entry, its
    // record and its name. Here both numbers are the same, 69632, and the function itself has to
    // stop at 65536.
    EXPECT_EQ(DecideEntryKind(bytes, textThenData.size(), textThenData.size(), none, "BIG.ANS"), K::Text);
    std::string data = Bytes({0x01, 0x02, 0x03, 0x04});
    const auto* dataBytes = reinterpret_cast<const std::uint8_t*>(data.data());
    // Filled in by hand, because the four bytes of data carry no record. The name says .ANS, so
    // the answer BinaryText can come only from what is passed in here.
    SauceRecord binaryText;
    binaryText.present = true;
    binaryText.dataType = SauceBinaryText;
    binaryText.fileType = 80;
    // The entry is declared to be 1 << 20 bytes, 1048576, while only its first four are given, as
    // when just the start of a large file has been read.
    EXPECT_EQ(DecideEntryKind(dataBytes, data.size(), 1 << 20, binaryText, "BIG.ANS"), K::BinaryText);
    // A record's trailer is left out of the text only when the bytes reach it.
    std::string textThenRecord = "Hi!\r\n" + SauceTail(SauceNone, 0);
    SauceRecord record = ReadSauceTail(textThenRecord);
    const auto* recordBytes = reinterpret_cast<const std::uint8_t*>(textThenRecord.data());
    // The bytes given are the whole entry, so the trailer lies within them and only the five bytes
    // of "Hi!\r\n" count as text.
    EXPECT_EQ(DecideEntryKind(recordBytes, textThenRecord.size(), textThenRecord.size(), record, "HI"),
              K::Text);
    // Emptiness goes by the size of the entry, not by the number of bytes given: 200 bytes of
    // which none were read are Unknown. Only a size of 0 is Empty, as the next check shows, and
    // then the pointer may be null.
    EXPECT_EQ(DecideEntryKind(recordBytes, 0, 200, SauceRecord{}, "HI"), K::Unknown);
    EXPECT_EQ(DecideEntryKind(nullptr, 0, 0, SauceRecord{}, "HI"), K::Empty);
}

struct TitleCase {
    const char* what;
    std::string bytes;
    // Passed to ModuleTitle, which is told the kind and does not find it out. That is how the last
    // row can hold a real MOD and still expect no title when the kind is given as Text.
    EntryKind kind;
    std::string title;
};

// The rows fix where a title ends: at the first NUL, or at the full width of its field, so 23
// characters in a MOD come back as 20. Padding at the end goes, spaces at the start stay. An XM
// title takes 20 bytes after a 17-byte signature, so a file cut at 30 bytes has only 13 of them
// and gives an empty title, not a partial one.
TEST(EntryKindOfFixtures, TrackerTitlesComeFromTheHeader) {
    const TitleCase cases[] = {
        {"MOD, NUL padding", TaggedMod("space debris"), K::Mod, "space debris"},
        {"MOD, a full 20 bytes", TaggedMod("12345678901234567890xyz"), K::Mod, "12345678901234567890"},
        {"S3M, spaces after a NUL", S3m(std::string("2nd reality\0  junk", 18)), K::S3m, "2nd reality"},
        {"XM, space padding", Xm("  leading kept"), K::Xm, "  leading kept"},
        {"IT, code page 437 and an escape kept as bytes", It("\xB0\xB1\xB2 \x1B[31mred"), K::It,
         "\xB0\xB1\xB2 \x1B[31mred"},
        {"a module cut before its title ends", Xm("tune").substr(0, 30), K::Xm, ""},
        {"not a module", TaggedMod("tune"), K::Text, ""},
    };
    for (const TitleCase& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(ModuleTitle(bytes, c.bytes.size(), c.kind), c.title) << c.what;
    }
}

TEST(EntryKindOfFixtures, PeopleAreToldTheKindAndItsGroup) {
    // A sample of labels, not one for each kind; the labels are compared as C strings, by their
    // characters and not by their addresses.
    const std::pair<EntryKind, const char*> labels[] = {
        {K::XBin, "XBin picture"},  {K::Jpeg, "JPEG image"},    {K::Mp3, "MP3 music"},
        {K::C64Prg, "C64 program"}, {K::Html, "HTML document"}, {K::Text, "text art"},
    };
    for (const auto& [kind, label] : labels) EXPECT_STREQ(EntryKindLabel(kind), label);
    // The singular is for exactly 1. "music" and "other" have no plural form, so they read the
    // same for every count, 0 included.
    const std::tuple<EntryKind, std::size_t, const char*> counts[] = {
        {K::Gif, 215, "215 images"},
        {K::Pcx, 1, "1 image"},
        {K::Xm, 1, "1 music"},
        {K::Flac, 6, "6 music"},
        {K::DosCom, 1, "1 program"},
        {K::C64Prg, 3, "3 programs"},
        {K::Pdf, 1, "1 document"},
        {K::Html, 2, "2 documents"},
        {K::Ripscrip, 1, "1 other"},
        {K::Empty, 4, "4 other"},
        {K::Archive, 0, "0 other"},
        {K::Unknown, 2, "2 other"},
        {K::XBin, 1, "1 text-mode picture"},
    };
    // The words depend on the group, not on the kind itself: Gif and Pcx are both counted as
    // images, and Ripscrip, Empty, Archive and Unknown all fall under "other".
    for (const auto& [kind, count, words] : counts)
        EXPECT_EQ(EntryGroupCount(EntryGroupOf(kind), count), words);
}

}  // namespace
