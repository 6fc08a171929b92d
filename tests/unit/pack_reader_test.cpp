// The pack reader: what it lists and under which names, what reading an
// entry gives, and what it makes of damaged, odd and hostile packs. Every
// pack is written here, by the test itself.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "packs/pack.h"
#include "platform/cp437.h"
#include "platform/pack_entry_names.h"
#include "platform/text.h"
#include "program/selector/cell_name.h"
#include "tests/support/zip_writer.h"

namespace {

using zip_test::WriteZip;
using zip_test::ZipEntry;

// A pack handed to the reader as a file in memory; closes it at the end.
class OpenedPack {
public:
    // The bytes must all be in the memory file before OpenPack sees the descriptor. When OpenPack
    // returns null the descriptor is closed here; after a successful open nothing in this class
    // closes it, so from then on it belongs to the pack.
    explicit OpenedPack(const std::string& bytes) {
        fd_ = memfd_create("pack", MFD_CLOEXEC);
        // A short write counts as a failure too. A constructor cannot use the ASSERT macros, which
        // return from the function, so the failure is recorded and construction goes on.
        if (fd_ < 0 || write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "cannot make the pack's file";
        pack_ = OpenPack(fd_);
        if (pack_ == nullptr) close(fd_);
    }
    ~OpenedPack() { ClosePack(pack_); }
    // A copy would hold the same pack pointer, and both destructors would close it.
    OpenedPack(const OpenedPack&) = delete;
    OpenedPack& operator=(const OpenedPack&) = delete;

    bool recognised() const { return pack_ != nullptr; }
    // Dereferences without a check, so a test has to ASSERT recognised() before it calls this or
    // Names().
    PackArchive& pack() const { return *pack_; }
    // Copies the names in index order, so a position in the result is also the index that
    // PackEntryAt and ReadEntry take.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < PackEntryCount(*pack_); ++i) names.push_back(PackEntryAt(*pack_, i).name);
        return names;
    }

private:
    int fd_ = -1;
    PackArchive* pack_ = nullptr;
};

// What one pass over an entry gave. `bytes` keeps whatever arrived before a failure, and `reads`
// counts the requests of the loop, including the last one that delivered nothing or failed, but
// not the repeated call that checks a failure.
struct ReadResult {
    std::string bytes;
    bool failed = false;
    int reads = 0;
};

// Reads an entry as the file buffer's load does: requests of 6,144 bytes
// until one delivers nothing, at most `limit` bytes.
ReadResult ReadEntry(PackArchive& pack, std::size_t index, std::size_t limit = 1 << 20) {
    // The limit is tested before each request and not within it, so the result can pass it by less
    // than one chunk. With limit 65,534 and full reads, ten requests give 61,440 bytes, which is
    // still below it, and the eleventh ends the loop at 67,584.
    ReadResult result;
    PackReader* reader = OpenPackEntry(pack, index);
    std::vector<std::uint8_t> chunk(6144);
    while (result.bytes.size() < limit) {
        long n = ReadPackEntry(*reader, chunk.data(), chunk.size());
        ++result.reads;
        if (n < 0) {
            result.failed = true;
            // A failed entry stays failed.
            EXPECT_EQ(ReadPackEntry(*reader, chunk.data(), chunk.size()), -1);
            break;
        }
        // Zero is the normal end of the entry and leaves `failed` false, as does stopping at the
        // limit; a negative count alone means failure.
        if (n == 0) break;
        EXPECT_LE(static_cast<std::size_t>(n), chunk.size());
        result.bytes.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
    }
    // The end, the limit and a failure all leave the loop for this point, so the reader is closed
    // on each of these paths before the pack is.
    ClosePackEntry(reader);
    return result;
}

// Gives the UTF-8 that the code page table assigns to each byte, as the expected value for listed
// names: byte 0x82 becomes U+00E9, written as C3 A9.
std::string Utf8Of(const std::string& cp437) {
    std::string out;
    // The byte must be unsigned to index the table; as a signed char, 0x82 would be -126.
    for (unsigned char c : cp437) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(EncodeUtf8(Cp437ToUnicode[c], bytes)));
    }
    return out;
}

// Goes the other way from Utf8Of, through the program's own Text and Cp437FromUtf8, so a test can
// compare a listed name by the glyph codes it ends up as.
std::string GlyphsOf(const std::string& utf8) {
    Text name;
    for (char c : utf8) AppendChar(name, c);
    Text glyphs = Cp437FromUtf8(name);
    return std::string(glyphs.chars, glyphs.length);
}

// Fills in the common fields and leaves the others at ZipEntry's defaults; tests that need a Unix
// mode, an extra field or another method set it on the returned entry.
ZipEntry Entry(const std::string& name, const std::string& data, std::uint16_t method = zip_test::Stored,
               std::uint16_t flags = 0) {
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    entry.flags = flags;
    return entry;
}

TEST(PackListing, EntriesInArchiveOrderWithKindsSizesAndBytes) {
    std::string art(20000, '\xB1');
    ZipEntry folder = Entry("SUB/", "");
    folder.unixMode = S_IFDIR | 0755;
    ZipEntry link = Entry("LINK.ANS", "ZED.ANS");
    link.unixMode = S_IFLNK | 0777;
    OpenedPack opened(WriteZip({Entry("ZED.ANS", "zed"), Entry("ART.ANS", art, zip_test::Deflated), folder,
                                Entry("SUB/IN.ANS", "inside"), link, Entry("EMPTY.ANS", "")}));
    ASSERT_TRUE(opened.recognised());
    PackArchive& pack = opened.pack();
    EXPECT_EQ(opened.Names(), (std::vector<std::string>{"ZED.ANS", "ART.ANS", "SUB/", "SUB/IN.ANS",
                                                        "LINK.ANS", "EMPTY.ANS"}));
    const PackEntryKind kinds[] = {PackEntryKind::File, PackEntryKind::File, PackEntryKind::Folder,
                                   PackEntryKind::File, PackEntryKind::Link, PackEntryKind::File};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(PackEntryAt(pack, i).kind, kinds[i]) << i;
    EXPECT_EQ(PackEntryAt(pack, 1).size, art.size());
    EXPECT_EQ(PackDamage(pack), "");

    ReadResult deflated = ReadEntry(pack, 1);
    EXPECT_FALSE(deflated.failed);
    EXPECT_EQ(deflated.bytes, art);
    EXPECT_EQ(ReadEntry(pack, 3).bytes, "inside");
    ReadResult empty = ReadEntry(pack, 5);
    EXPECT_EQ(empty.bytes, "");
    EXPECT_EQ(empty.reads, 1) << "an empty entry ends at the first read";
    EXPECT_EQ(PackEntryNames(pack).Find("SUB/IN.ANS"), 3);
    EXPECT_EQ(PackEntryNames(pack).Find("IN.ANS"), -1);
}

// A name without the UTF-8 flag is code page 437: every byte from 1 to 255
// but the separators comes out as UTF-8 that the grid turns back into the
// same glyph code; a flagged name is UTF-8 already and comes out unchanged,
// and so does one in Info-ZIP's Unicode path field.
// (In a pack made on DOS, "\\" separates folders as "/" does, and reads as
// "/".)
TEST(PackListing, CodePage437AndUtf8NamesBothGiveTheirGlyphs) {
    std::vector<std::string> cp437Names;
    // Four names cover bytes 1 to 64, 65 to 128, 129 to 192 and 193 to 255. At 64 characters of at
    // most three UTF-8 bytes each, a name stays within 192 bytes, so none is shortened by the
    // 255-byte limit and the comparison sees every character.
    for (int first = 1; first < 256; first += 64) {
        std::string name;
        for (int c = first; c < first + 64 && c < 256; ++c)
            if (c != '/' && c != '\\') name.push_back(static_cast<char>(c));
        cp437Names.push_back(name);
    }
    const std::string utf8Name = "caf\xC3\xA9 \xE2\x96\x92\xE2\x95\x94.ANS";  // "café ▒╔.ANS"
    std::vector<ZipEntry> entries;
    for (const std::string& name : cp437Names) entries.push_back(Entry(name, "x"));
    entries.push_back(Entry(utf8Name, "y", zip_test::Stored, zip_test::Utf8NameFlag));
    ZipEntry infoZip = Entry("cafe.ANS", "z");  // the header's own name, and the real one beside it
    // The field carries a checksum of the header's name beside the real one, which ties it to that
    // header; this is why the helper is given both names.
    infoZip.extra = zip_test::UnicodePathField("cafe.ANS", "caf\xC3\xA9.ANS");
    entries.push_back(infoZip);
    OpenedPack opened(WriteZip(entries));
    ASSERT_TRUE(opened.recognised());
    // The two extra entries are the flagged name and the Info-ZIP one, found below at
    // cp437Names.size() and the index after it.
    ASSERT_EQ(PackEntryCount(opened.pack()), cp437Names.size() + 2);
    for (std::size_t i = 0; i < cp437Names.size(); ++i) {
        const std::string& listed = PackEntryAt(opened.pack(), i).name;
        EXPECT_EQ(GlyphsOf(listed), cp437Names[i]) << "names from byte " << 1 + 64 * i;
        // The first two names hold the control bytes 1 to 31 and 127. For them the test asks only
        // that the glyphs come back; the exact UTF-8 is compared from byte 129 on.
        if (i >= 2) {
            EXPECT_EQ(listed, Utf8Of(cp437Names[i])) << "names from byte " << 1 + 64 * i;
        }
    }
    EXPECT_EQ(PackEntryAt(opened.pack(), cp437Names.size()).name, utf8Name);
    EXPECT_EQ(PackEntryAt(opened.pack(), cp437Names.size() + 1).name, "caf\xC3\xA9.ANS");
    // Checks GlyphsOf against codes written out by hand, so that the comparisons above do not rest
    // on the helper alone: é is 0x82, ▒ is 0xB1 and ╔ is 0xC9.
    EXPECT_EQ(GlyphsOf(utf8Name), "caf\x82 \xB1\xC9.ANS");
}

// Names that cannot serve as they are still name one entry each: each reads
// its own bytes, no two names are the same, none is empty or over 255 bytes,
// and path-like names are only names.
TEST(PackListing, HostileNamesEachNameTheirOwnEntry) {
    const std::string longName = std::string(300, 'L') + ".ANS";
    const std::string longUtf8 = std::string(254, 'M') + "\xC3\xA9";  // a cut must not split the "é"
    const std::vector<std::string> stored = {"A.ANS",
                                             "A.ANS",
                                             "A.ANS~2",
                                             "A.ANS",
                                             "",
                                             "../../ESCAPE.ANS",
                                             "..\\..\\ESCAPE.ANS",
                                             "/etc/EVIL",
                                             "C:\\DOS\\X.ANS",
                                             "SUB//X.ANS",
                                             longName,
                                             longName,
                                             longUtf8,
                                             std::string("NUL\0HIDDEN", 10)};
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < stored.size(); ++i)
        entries.push_back(Entry(stored[i], "entry " + std::to_string(i)));
    entries[12].flags = zip_test::Utf8NameFlag;
    OpenedPack opened(WriteZip(entries));
    ASSERT_TRUE(opened.recognised());
    PackArchive& pack = opened.pack();
    ASSERT_EQ(PackEntryCount(pack), stored.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::string& name = PackEntryAt(pack, i).name;
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_LE(name.size(), PackNameRoom) << i;
        EXPECT_TRUE(names.insert(name).second) << "'" << name << "' twice";
        EXPECT_EQ(PackEntryNames(pack).Find(name), static_cast<long>(i)) << name;
        EXPECT_EQ(ReadEntry(pack, i).bytes, "entry " + std::to_string(i)) << name;
    }
    EXPECT_EQ(PackEntryAt(pack, 0).name, "A.ANS");
    EXPECT_EQ(PackEntryAt(pack, 1).name, "A.ANS~2");
    EXPECT_EQ(PackEntryAt(pack, 2).name, "A.ANS~2~2") << "a stored name that a renamed one took";
    EXPECT_EQ(PackEntryAt(pack, 3).name, "A.ANS~3");
    EXPECT_EQ(PackEntryAt(pack, 4).name, "~1");
    EXPECT_EQ(PackEntryAt(pack, 5).name, "../../ESCAPE.ANS");
    EXPECT_EQ(PackEntryAt(pack, 6).name, "../../ESCAPE.ANS~2")
        << "\\ separates folders in a pack made on DOS";
    EXPECT_EQ(PackEntryAt(pack, 8).name, "C:/DOS/X.ANS");
    EXPECT_EQ(PackEntryAt(pack, 10).name, longName.substr(0, 255));
    EXPECT_EQ(PackEntryAt(pack, 11).name, longName.substr(0, 253) + "~2");
    EXPECT_EQ(PackEntryAt(pack, 12).name, std::string(254, 'M')) << "cut before the character, not inside it";
    EXPECT_EQ(PackEntryAt(pack, 13).name, "NUL") << "a name ends at a NUL byte";
}

// The numbers of repeated names: each name takes the smallest number its
// run has free, past names the pack holds literally, and a name cut to fit
// its suffix is cut again when the number grows a digit.
TEST(PackListing, RepeatedNamesTakeTheNextFreeNumber) {
    const std::string full(255, 'L');
    std::vector<std::string> stored = {"A.ANS~3", "~3", full.substr(0, 252) + "~10"};
    for (int i = 0; i < 11; ++i) stored.insert(stored.end(), {"A.ANS", "", full});
    std::vector<ZipEntry> entries;
    for (const std::string& name : stored) entries.push_back(Entry(name, ""));
    OpenedPack opened(WriteZip(entries));
    ASSERT_TRUE(opened.recognised());
    std::vector<std::string> names = opened.Names();
    ASSERT_EQ(names.size(), stored.size());
    std::vector<std::string> numbered, empty, cut;
    for (std::size_t i = 3; i < names.size(); i += 3) {
        numbered.push_back(names[i]);
        empty.push_back(names[i + 1]);
        cut.push_back(names[i + 2]);
    }
    EXPECT_EQ(numbered,
              (std::vector<std::string>{"A.ANS", "A.ANS~2", "A.ANS~4", "A.ANS~5", "A.ANS~6", "A.ANS~7",
                                        "A.ANS~8", "A.ANS~9", "A.ANS~10", "A.ANS~11", "A.ANS~12"}));
    EXPECT_EQ(empty, (std::vector<std::string>{"~1", "~2", "~4", "~5", "~6", "~7", "~8", "~9", "~10", "~11",
                                               "~12"}));
    std::vector<std::string> expectedCut = {full};
    for (int n = 2; n <= 9; ++n) expectedCut.push_back(full.substr(0, 253) + "~" + std::to_string(n));
    expectedCut.insert(expectedCut.end(), {full.substr(0, 252) + "~11", full.substr(0, 252) + "~12"});
    EXPECT_EQ(cut, expectedCut);
}

// As many entries of one name as a listing holds: each gets a name of its
// own, found again by it.
TEST(PackSize, OneNameAsOftenAsTheListingHoldsIsNamedInOnePass) {
    std::vector<ZipEntry> entries(PackEntryRoom, Entry("SAME.ANS", ""));
    OpenedPack opened(WriteZip(entries));
    ASSERT_TRUE(opened.recognised());
    ASSERT_EQ(PackEntryCount(opened.pack()), PackEntryRoom);
    std::vector<std::string> names = opened.Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), PackEntryRoom);
    EXPECT_EQ(names.back(), "SAME.ANS~" + std::to_string(PackEntryRoom));
    EXPECT_EQ(PackEntryNames(opened.pack()).Find("SAME.ANS~40000"), 39999);
    EXPECT_EQ(PackEntryNames(opened.pack()).Find("same.ans~40000"), 39999);
}

// Encrypted entries and old methods are listed; reading them fails, and the
// entries after them still read.
TEST(PackListing, EntriesThatCannotBeDecodedFailOnReadOnly) {
    ZipEntry imploded = Entry("OLD.ANS", "\x01\x02\x03\x04 not really imploded");
    imploded.method = zip_test::Imploded;
    ZipEntry encrypted =
        Entry("SECRET.ANS", std::string(40, '\x5A'), zip_test::Stored, zip_test::EncryptedFlag);
    ZipEntry unknown = Entry("FUTURE.ANS", "xxxx");
    unknown.method = 77;
    OpenedPack opened(WriteZip({imploded, encrypted, unknown, Entry("FINE.ANS", "fine")}));
    ASSERT_TRUE(opened.recognised());
    EXPECT_EQ(opened.Names(), (std::vector<std::string>{"OLD.ANS", "SECRET.ANS", "FUTURE.ANS", "FINE.ANS"}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(PackEntryAt(opened.pack(), i).kind, PackEntryKind::File);
        // Each of the three must fail without delivering a byte first, so a caller never shows
        // undecoded data as art.
        ReadResult result = ReadEntry(opened.pack(), i);
        EXPECT_TRUE(result.failed) << opened.Names()[i];
        EXPECT_EQ(result.bytes, "") << opened.Names()[i];
    }
    // The failure belongs to the entry's reader and not to the pack: three failed reads in a row
    // leave the next entry readable.
    EXPECT_EQ(ReadEntry(opened.pack(), 3).bytes, "fine");
}

// One row of the damage table. `make` is a plain function pointer, so the lambdas in the table
// capture nothing and each pack is built when its row is tested.
struct DamageCase {
    const char* what;
    std::string (*make)();
    bool recognised;
    std::vector<std::string> listed;  // when recognised
    std::string problem;              // how PackListingProblem starts; "" when the listing is whole
};

// Stored data keeps the layout easy to reckon with: the first entry and its header take a little
// over 3,000 bytes, so a cut at 4,500 falls inside the second entry's data.
std::string TwoEntries() {
    return WriteZip({Entry("ONE.ANS", std::string(3000, '1')), Entry("TWO.ANS", std::string(3000, '2'))});
}

// Spoils the first byte of the directory's signature. The pack is taken by value, so the caller's
// intact one can still be compared with the result.
std::string WithCentralDirectoryDamaged(std::string zip) {
    zip[zip_test::CentralDirectoryOffset(zip)] = 'X';
    return zip;
}

// Cutting a pack short also removes the central directory, which stands at the end, so those rows
// depend on the local headers. The cut at 20 bytes leaves the first signature but not the whole
// 30-byte fixed header: still recognised as a pack, with nothing to list.
const DamageCase DamageCases[] = {
    {"a pack cut short inside its second entry",
     [] { return TwoEntries().substr(0, 4500); },
     true,
     {"ONE.ANS", "TWO.ANS"},
     "the pack cannot be read past entry 2: "},
    {"a pack cut short inside its first header",
     [] { return TwoEntries().substr(0, 20); },
     true,
     {},
     "the pack cannot be read: "},
    {"a central directory whose signature is damaged: the local headers are read",
     [] { return WithCentralDirectoryDamaged(TwoEntries()); },
     true,
     {"ONE.ANS", "TWO.ANS"},
     "the central directory cannot be read (Damaged Zip archive): entries listed from the local headers: 2"},
    {"a damaged central directory and a damaged second local header, which the walk passes",
     [] {
         std::string zip = WithCentralDirectoryDamaged(TwoEntries());
         // Searching from offset 4 skips the first header's signature at offset 0, and the data
         // before the second header is all '1', so the match is the second entry's header.
         zip[zip.find("PK\x03\x04", 4)] = 'X';
         return zip;
     },
     true,
     {"ONE.ANS"},
     "the central directory cannot be read (Damaged Zip archive): entries listed from the local headers: 1"},
    {"a central directory pointing past the end",
     [] {
         std::string zip = TwoEntries();
         // The end record is the last structure in the pack, hence the search from the back. Bytes
         // 16 to 19 of it hold the directory's offset, lowest byte first, so 0x7F in byte 19 moves
         // the offset to about 2 GB in a pack of a few KB. The listing is still expected whole,
         // with no problem reported.
         std::size_t end = zip.rfind("PK\x05\x06");
         zip[end + 19] = '\x7F';
         return zip;
     },
     true,
     {"ONE.ANS", "TWO.ANS"},
     ""},
    {"an empty pack", [] { return WriteZip({}); }, true, {}, ""},
    {"an ANSI text", [] { return std::string("\x1b[1;31mred\r\n\x1b[0m plain\r\n"); }, false, {}, ""},
    {"an empty file", [] { return std::string(); }, false, {}, ""},
    {"noise",
     [] {
         std::string noise;
         // The product wraps at 32 bits and its top byte is kept, which gives the same scattered
         // bytes on every run: 0x00 for i = 0, 0x9E for i = 1.
         for (unsigned i = 0; i < 5000; ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 24));
         return noise;
     },
     false,
     {},
     ""},
};

TEST(PackDamage, EachDamageHasItsOutcome) {
    for (const DamageCase& c : DamageCases) {
        OpenedPack opened(c.make());
        // An ASSERT, because going on with an unrecognised pack would dereference a null pointer.
        ASSERT_EQ(opened.recognised(), c.recognised) << c.what;
        if (!c.recognised) continue;
        PackArchive& pack = opened.pack();
        EXPECT_EQ(opened.Names(), c.listed) << c.what;
        std::string problem = PackListingProblem(pack);
        // Compares just the start, as the text after it can come from the library. An empty
        // expected start matches anything, so the next check, on both being empty or not, is what
        // catches an unexpected problem.
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.what << ": " << problem;
        EXPECT_EQ(problem.empty(), c.problem.empty()) << c.what << ": " << problem;
        EXPECT_EQ(PackListingEndOf(pack),
                  c.problem.empty() ? PackListingEnd::Complete : PackListingEnd::Damage)
            << c.what;
        EXPECT_EQ(PackDamage(pack).empty(), c.problem.empty()) << c.what;
        // The bytes are not compared here: damaged entries may fail, but each read has to come to
        // an end, and a failed one has to stay failed, which ReadEntry checks.
        for (std::size_t i = 0; i < PackEntryCount(pack); ++i) ReadEntry(pack, i);
    }
}

// A ZIP whose central directory cannot be read is read from its local
// headers: the same entries in the same order, each with its bytes.
TEST(PackDamage, ACentralDirectoryThatCannotBeReadIsPassedByTheLocalHeaders) {
    // Sizes run from 500 to 3,200 bytes, each entry filled with its own letter and stored or
    // deflated by turns, so bytes taken from a wrong entry or read by the wrong method show up.
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(Entry("ART" + std::to_string(i) + ".ANS", std::string(500 + 300 * i, 'a' + i),
                                i % 2 ? zip_test::Deflated : zip_test::Stored));
    // The folder takes index 4 and moves ART4.ANS to index 5, which makes eleven entries; the loop
    // below skips index 4.
    entries.insert(entries.begin() + 4, Entry("SUB/", ""));
    std::string intact = WriteZip(entries);
    OpenedPack whole(intact);
    OpenedPack damaged(WithCentralDirectoryDamaged(intact));
    ASSERT_TRUE(whole.recognised() && damaged.recognised());
    ASSERT_EQ(damaged.Names().size(), 11u);
    EXPECT_EQ(damaged.Names(), whole.Names());
    EXPECT_EQ(PackListingProblem(damaged.pack()),
              "the central directory cannot be read (Damaged Zip archive): entries listed from the local "
              "headers: 11");
    EXPECT_EQ(PackEntryAt(damaged.pack(), 4).kind, PackEntryKind::Folder);
    // Counts down from 10 to 0. The test comes before the decrement, so the unsigned index never
    // wraps inside the body. Going backwards makes each read start before the place the last one
    // reached.
    for (std::size_t i = 11; i-- > 0;) {
        if (i == 4) continue;
        EXPECT_EQ(PackEntryAt(damaged.pack(), i).kind, PackEntryKind::File) << i;
        ReadResult read = ReadEntry(damaged.pack(), i);
        EXPECT_FALSE(read.failed) << i;
        EXPECT_EQ(read.bytes, ReadEntry(whole.pack(), i).bytes) << i;
    }
}

TEST(PackDamage, AnEntryCutShortReadsUpToTheCutThenFails) {
    std::string zip = TwoEntries();
    OpenedPack opened(zip.substr(0, 4500));
    ASSERT_TRUE(opened.recognised());
    // The cut lies beyond the first entry, which must still read in full.
    EXPECT_EQ(ReadEntry(opened.pack(), 0).bytes, std::string(3000, '1'));
    ReadResult cut = ReadEntry(opened.pack(), 1);
    EXPECT_TRUE(cut.failed);
    // Just an upper bound: how many of the remaining bytes arrive before the failure is left open.
    EXPECT_LT(cut.bytes.size(), 3000u);
}

TEST(PackListing, APackInsideAPackIsAFileOfBytes) {
    std::string inner = WriteZip({Entry("DEEP.ANS", "deep")});
    OpenedPack opened(WriteZip({Entry("INNER.ZIP", inner, zip_test::Deflated)}));
    ASSERT_TRUE(opened.recognised());
    EXPECT_EQ(PackEntryAt(opened.pack(), 0).kind, PackEntryKind::File);
    // Compared with the whole inner pack: getting "deep" instead would mean that the reader had
    // gone down a level.
    EXPECT_EQ(ReadEntry(opened.pack(), 0).bytes, inner);
}

// An entry that expands to 2 GiB costs what its reader asks for: a load's
// twelve reads take its first bytes from a small part of the pack.
TEST(PackSize, AnEntryOfGigabytesCostsOnlyTheBytesRead) {
    ZipEntry bomb = zip_test::ZeroBomb("BOMB.ANS", 2048);
    std::size_t packed = bomb.payload.size();
    OpenedPack opened(WriteZip({bomb, Entry("AFTER.ANS", "after")}));
    ASSERT_TRUE(opened.recognised());
    EXPECT_EQ(opened.Names(), (std::vector<std::string>{"BOMB.ANS", "AFTER.ANS"}));
    // 2048 << 20 is 2,147,483,648, one more than a signed 32-bit integer holds, so the literal is
    // 64 bits wide and the listed size must not be cut to an int.
    EXPECT_EQ(PackEntryAt(opened.pack(), 0).size, 2048ull << 20);
    EXPECT_LT(PackBytesFetched(opened.pack()), 200000u) << "the listing reads the central directory only";

    ReadResult first = ReadEntry(opened.pack(), 0, 65534);
    EXPECT_FALSE(first.failed);
    // 67,584 bytes, for the reason given at ReadEntry: the limit of 65,534 is passed during the
    // eleventh request. Stopping there is no failure.
    EXPECT_EQ(first.bytes, std::string(6144 * 11, '\0'));
    EXPECT_EQ(ReadEntry(opened.pack(), 1).bytes, "after");
    // Measured after both reads. Had the reader gone through the zeros to reach AFTER.ANS, the
    // count would be at least `packed`; staying below a quarter shows that it went to the entry
    // directly.
    EXPECT_LT(PackBytesFetched(opened.pack()), packed / 4)
        << "of " << packed << " bytes of compressed zeros, " << PackBytesFetched(opened.pack())
        << " were read";
}

TEST(PackSize, TheListingStopsAtItsRoom) {
    std::vector<ZipEntry> entries;
    // Each name is its own index, so the last one listed shows that the first PackEntryRoom
    // entries were kept and the ten after them dropped.
    for (std::size_t i = 0; i < PackEntryRoom + 10; ++i) entries.push_back(Entry(std::to_string(i), ""));
    OpenedPack opened(WriteZip(entries));
    ASSERT_TRUE(opened.recognised());
    EXPECT_EQ(PackEntryCount(opened.pack()), PackEntryRoom);
    EXPECT_EQ(PackEntryAt(opened.pack(), PackEntryRoom - 1).name, std::to_string(PackEntryRoom - 1));
}

// ---- other formats, written with libarchive's own writer ----------------------

struct Written {
    std::string bytes;
};

// The writer's output callback: `data` is the Written given to archive_write_open. Returning the
// full length tells libarchive that the whole block was taken.
la_ssize_t Append(archive*, void* data, const void* buffer, size_t length) {
    static_cast<Written*>(data)->bytes.append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

struct FileSpec {
    std::string name;
    std::string data;
    std::string hardLinkTo = "";  // a hard link to this earlier entry, without data of its own
};

// A pack in the given format and whole-pack compression, its entries' data
// written in MiB pieces when `zerosMiB` asks for a large zero entry first.
std::string WritePack(void (*setFormat)(archive*), int filter, const std::vector<FileSpec>& files,
                      std::uint32_t zerosMiB = 0) {
    // The writer takes names in the locale's character set: UTF-8 here.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // uselocale changes the locale of this thread alone. The locale object is made once and kept
    // for later calls, and the previous locale is put back before returning.
    locale_t previous = uselocale(utf8);
    Written out;
    archive* a = archive_write_new();
    setFormat(a);
    // Without a filter there is nothing to take a compression level. The null module name offers
    // the option to whichever filter was added.
    if (filter != ARCHIVE_FILTER_NONE) {
        archive_write_add_filter(a, filter);
        archive_write_set_filter_option(a, nullptr, "compression-level", "1");  // zeros, written quickly
    }
    // A last block of 1 byte means no padding, so the pack ends where its format ends.
    archive_write_set_bytes_in_last_block(a, 1);
    // Format, filter and options have to be set before this call. From here until the close
    // libarchive writes into `out` through Append, so `out` must stay in place.
    archive_write_open(a, &out, nullptr, Append, nullptr);
    // Writes one regular file: the header first, with the size declared, and then `data` to supply
    // exactly that many bytes. A hard link comes with empty data, so its declared size is 0.
    auto add = [&](const std::string& name, std::int64_t size, const std::function<void()>& data,
                   const std::string& hardLinkTo = "") {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, size);
        if (!hardLinkTo.empty()) archive_entry_set_hardlink(entry, hardLinkTo.c_str());
        archive_write_header(a, entry);
        data();
        archive_entry_free(entry);
    };
    if (zerosMiB > 0) {
        // One MiB buffer written over and over, so an entry of hundreds of MiB is never held in
        // memory. The cast comes before the shift, as a 32-bit shift would lose the size from
        // 4,096 MiB on.
        std::string mebibyte(1 << 20, '\0');
        add("ZEROS.ANS", static_cast<std::int64_t>(zerosMiB) << 20, [&] {
            for (std::uint32_t i = 0; i < zerosMiB; ++i)
                archive_write_data(a, mebibyte.data(), mebibyte.size());
        });
    }
    for (const FileSpec& file : files)
        add(
            file.name, static_cast<std::int64_t>(file.data.size()),
            [&] { archive_write_data(a, file.data.data(), file.data.size()); }, file.hardLinkTo);
    // Closing writes what the compressor still holds and the format's closing records, so
    // `out.bytes` is a whole pack only after this.
    archive_write_close(a);
    archive_write_free(a);
    // Put back after the close, so all the writing ran under the UTF-8 locale and later code in
    // this thread finds its own again.
    uselocale(previous);
    return out.bytes;
}

void Tar(archive* a) { archive_write_set_format_pax_restricted(a); }
void SevenZip(archive* a) { archive_write_set_format_7zip(a); }
// Deflate rather than LZMA, to write hundreds of MiB quickly.
void QuickSevenZip(archive* a) {
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", "deflate");
    archive_write_set_format_option(a, "7zip", "compression-level", "1");
}
void Cpio(archive* a) { archive_write_set_format_cpio_newc(a); }
void LibarchiveZip(archive* a) {
    archive_write_set_format_zip(a);
    archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8");  // and so the UTF-8 flag
}

TEST(PackFormats, WhateverLibarchiveReadsOpens) {
    // The second file's 9,000 bytes need more than one request. No folder entry is written for
    // SUB, and the listing is expected to show none.
    const std::vector<FileSpec> files = {{"ONE.ANS", "\x1b[1;32mone\r\n"},
                                         {"SUB/TWO.ANS", std::string(9000, '\xDB')},
                                         {"caf\xC3\xA9.ANS", "three"}};
    struct Format {
        const char* what;
        void (*set)(archive*);
        int filter;
    };
    // The tar rows share one format and differ in the compression around it. 7-Zip and ZIP
    // compress inside their own format, so they take no filter.
    const Format formats[] = {{"tar", Tar, ARCHIVE_FILTER_NONE},
                              {"tar.gz", Tar, ARCHIVE_FILTER_GZIP},
                              {"tar.bz2", Tar, ARCHIVE_FILTER_BZIP2},
                              {"tar.xz", Tar, ARCHIVE_FILTER_XZ},
                              {"7-Zip", SevenZip, ARCHIVE_FILTER_NONE},
                              {"cpio", Cpio, ARCHIVE_FILTER_NONE},
                              {"ZIP by libarchive", LibarchiveZip, ARCHIVE_FILTER_NONE}};
    for (const Format& format : formats) {
        OpenedPack opened(WritePack(format.set, format.filter, files));
        ASSERT_TRUE(opened.recognised()) << format.what;
        EXPECT_EQ(opened.Names(), (std::vector<std::string>{"ONE.ANS", "SUB/TWO.ANS", "caf\xC3\xA9.ANS"}))
            << format.what;
        EXPECT_EQ(PackDamage(opened.pack()), "") << format.what;
        // Backwards, so that solid packs have to pass entries to reach others.
        for (std::size_t i = files.size(); i-- > 0;)
            EXPECT_EQ(ReadEntry(opened.pack(), i).bytes, files[i].data)
                << format.what << " " << files[i].name;
    }
}

// A compressed tar or a solid pack has to be decoded to pass an entry: a
// walk stops after PackWalkRoom bytes, so a pack whose first entry expands
// past it lists that entry (which reads as ever) and says that the limit was
// met, which is no damage, whether another entry follows or not.
TEST(PackSize, AWalkDecodesAtMostItsRoom) {
    // With the room at 256 MiB, as the message below has it, the entry is 272 MiB: clearly past
    // the limit without writing much more than needed.
    const std::uint32_t zerosMiB = static_cast<std::uint32_t>(PackWalkRoom >> 20) + 16;
    struct Format {
        const char* what;
        void (*set)(archive*);
        int filter;
    };
    const Format formats[] = {{"tar.gz", Tar, ARCHIVE_FILTER_GZIP},
                              {"7-Zip", QuickSevenZip, ARCHIVE_FILTER_NONE}};
    for (const Format& format : formats) {
        // Both cases expect the same text, naming entry 2, because the walk stops before it can
        // tell whether a second entry exists.
        for (bool last : {false, true}) {
            std::vector<FileSpec> after;
            if (!last) after.push_back({"AFTER.ANS", "after"});
            OpenedPack opened(WritePack(format.set, format.filter, after, zerosMiB));
            std::string what = std::string(format.what) + (last ? ", the large entry last" : "");
            ASSERT_TRUE(opened.recognised()) << what;
            EXPECT_EQ(opened.Names(), std::vector<std::string>{"ZEROS.ANS"}) << what;
            EXPECT_EQ(PackListingEndOf(opened.pack()), PackListingEnd::Limit) << what;
            EXPECT_EQ(PackDamage(opened.pack()), "") << what;
            EXPECT_EQ(PackListingProblem(opened.pack()),
                      "the listing stops before entry 2: it expands past 256 MiB")
                << what;
            // Meeting the limit while listing does not restrict reading: the entry's first bytes
            // come out as usual.
            ReadResult zeros = ReadEntry(opened.pack(), 0, 65534);
            EXPECT_FALSE(zeros.failed) << what;
            EXPECT_EQ(zeros.bytes, std::string(6144 * 11, '\0')) << what;
        }
    }
}

// A tar hard link is a file whose bytes are those of the entry it links to
// (also through another link); one whose target is not in the pack stays a
// link.
TEST(PackFormats, ATarHardLinkReadsTheEntryItLinksTo) {
    const std::string art = "\x1b[1;34m\xB2\xB2 linked";
    // A plain tar can be read at any offset, while a gzipped one has to be decoded from its start
    // to get back to the link's target; both must give the same result.
    for (int filter : {ARCHIVE_FILTER_NONE, ARCHIVE_FILTER_GZIP}) {
        SCOPED_TRACE(filter);
        OpenedPack opened(WritePack(Tar, filter,
                                    {{"ART.ANS", art},
                                     {"SUB/SAME.ANS", "", "ART.ANS"},
                                     {"AGAIN.ANS", "", "SUB/SAME.ANS"},
                                     {"LOST.ANS", "", "NOT/THERE.ANS"},
                                     {"LAST.ANS", "last"}}));
        ASSERT_TRUE(opened.recognised());
        PackArchive& pack = opened.pack();
        ASSERT_EQ(opened.Names(),
                  (std::vector<std::string>{"ART.ANS", "SUB/SAME.ANS", "AGAIN.ANS", "LOST.ANS", "LAST.ANS"}));
        // Entry 1 links straight to the art, entry 2 to entry 1, so the second needs two steps to
        // reach the data.
        for (std::size_t i : {1, 2}) {
            EXPECT_EQ(PackEntryAt(pack, i).kind, PackEntryKind::File) << i;
            // The link's own header says 0 bytes; the listed size has to be the target's.
            EXPECT_EQ(PackEntryAt(pack, i).size, art.size()) << i;
            ReadResult read = ReadEntry(pack, i);
            EXPECT_FALSE(read.failed) << i;
            EXPECT_EQ(read.bytes, art) << i;
        }
        // LOST.ANS has no target in the pack and so no bytes to offer. It keeps its kind, and the
        // entry after it still reads.
        EXPECT_EQ(PackEntryAt(pack, 3).kind, PackEntryKind::Link);
        EXPECT_EQ(ReadEntry(pack, 4).bytes, "last");
    }
}

}  // namespace
