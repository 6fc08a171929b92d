// The export of packs: tessarin-render -o OUTDIR with packs among its inputs
// renders every regular entry to OUTDIR/PACK/ENTRY-PATH.png, exactly as it
// renders the same files unpacked, never writes outside OUTDIR/PACK whatever
// the entries' names say, and reports what cannot be read and goes on. Every
// pack is written by the test.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packs/pack.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"
#include "tests/unit/render_support.h"

// GCC 12 at -O3 warns falsely about overlapping copies inside chains of
// std::string operator+ (its bug 105329); the expected lines below are such chains.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

namespace fs = std::filesystem;
using render_test::ReadBytes;
using render_test::RunRender;
using zip_test::WriteZip;
using zip_test::ZipEntry;

using zip_test::DeflatedEntry;

std::string Art(int seed) {
    std::string art;
    for (int row = 0; row < 10 + seed; ++row) {
        art += "\x1b[" + std::to_string(30 + (seed + row) % 8) + ";" +
               std::to_string(40 + (seed + 2 * row) % 8) + "m";
        for (int c = 0; c < 60; ++c) art.push_back("\xB0\xB1\xB2\xDB#"[(c + seed * row) % 5]);
        art += "\r\n";
    }
    return art;
}

// Every file below folder, by its path below it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadBytes(entry.path().string());
    return files;
}

// Longer than the viewer reads, with a SAUCE record at its end: the batch
// reads such an entry on to its end for its kind, and hands the program its
// first bytes, as the file gives them.
std::string LongArtWithRecord() {
    std::string art = "\x1b[44;33mON BLUE\x1b[0m\r\n";
    while (art.size() < 70000) art += Art(3);
    // Title, author and group, date, file size; ANSI; TInfo1-4 and no
    // comments; flags; no font name.
    std::string record = "\x1aSAUCE00" + std::string(75, ' ') + "20240101" + std::string(4, '\0') +
                         "\x01\x01" + std::string(9, '\0') + "\x01" + std::string(22, '\0');
    return art + record;
}

// A pack in archive order, one entry in a sub-folder, a code page 437 name
// (é▒ without the flag), a UTF-8 one, one with a blank, one longer than the
// viewer reads and two hidden ones; unpacked, the same files under the names
// the pack lists.
struct ArtPack {
    std::vector<ZipEntry> entries = {DeflatedEntry("ZULU.ANS", Art(1)),
                                     DeflatedEntry("SUB/DEEP.ANS", Art(2)),
                                     DeflatedEntry("\x82\xB1.ANS", Art(3)),
                                     DeflatedEntry("caf\xC3\xA9.ANS", Art(4), zip_test::Utf8NameFlag),
                                     DeflatedEntry("ALPHA.ANS", Art(5)),
                                     DeflatedEntry("TWO WORDS.ANS", Art(6)),
                                     DeflatedEntry("LONG.ANS", LongArtWithRecord()),
                                     DeflatedEntry(".DS_Store", Art(7)),
                                     DeflatedEntry("SUB/._DEEP.ANS", Art(8))};
    std::vector<std::string> unpacked = {"ZULU.ANS",        "SUB/DEEP.ANS", "\xC3\xA9\xE2\x96\x92.ANS",
                                         "caf\xC3\xA9.ANS", "ALPHA.ANS",    "TWO WORDS.ANS",
                                         "LONG.ANS",        ".DS_Store",    "SUB/._DEEP.ANS"};
    std::size_t listed = 7;  // the last two are hidden, in the pack as in the folder
};

TEST(RenderPacks, EachEntryIsTheSamePictureAsTheUnpackedFile) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    ArtPack art;
    folder.Write("ART.ZIP", WriteZip(art.entries));
    folder.AddFolder("UNPACKED");
    folder.AddFolder("UNPACKED/SUB");
    for (std::size_t i = 0; i < art.entries.size(); ++i)
        folder.Write("UNPACKED/" + art.unpacked[i], art.entries[i].data);
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, std::vector<std::string>{"small"}}) {
        SCOPED_TRACE(mode.empty() ? "normal" : "small");
        std::string packed = folder / ("packed" + std::to_string(mode.size()));
        std::string plain = folder / ("plain" + std::to_string(mode.size()));
        std::vector<std::string> fromPack = {"-o", packed};
        std::vector<std::string> fromFolder = {"-o", plain};
        fromPack.insert(fromPack.end(), mode.begin(), mode.end());
        fromFolder.insert(fromFolder.end(), mode.begin(), mode.end());
        fromPack.push_back(folder / "ART.ZIP");
        fromFolder.push_back(folder / "UNPACKED");
        render_test::RunResult packRun = RunRender(fromPack);
        render_test::RunResult folderRun = RunRender(fromFolder);
        EXPECT_EQ(packRun.exitCode, 0) << packRun.both();
        EXPECT_EQ(folderRun.exitCode, 0) << folderRun.both();
        EXPECT_NE(packRun.out.find("rendered 7, failed 0"), std::string::npos) << packRun.out;
        std::map<std::string, std::string> pictures = FilesBelow(packed);
        std::map<std::string, std::string> expected;
        for (const auto& [path, bytes] : FilesBelow(plain)) expected["ART/" + path] = bytes;
        ASSERT_EQ(pictures.size(), art.listed);
        EXPECT_TRUE(pictures == expected) << "the pack's pictures differ from the unpacked files' pictures";
        for (std::size_t i = 0; i < art.listed; ++i)
            EXPECT_EQ(pictures.count("ART/" + art.unpacked[i] + ".png"), 1u) << art.unpacked[i];
    }
}

// Names that climb out, absolute ones, drive letters, empty parts, NUL
// bytes, names over 255 bytes and duplicates: every picture lands below
// OUTDIR/PACK, one file per entry, and a file outside is left alone.
TEST(RenderPacks, HostileNamesNeverWriteOutsideThePacksFolder) {
    const std::vector<std::string> names = {"../../ESCAPE.ANS",
                                            "..\\..\\ESCAPE.ANS",
                                            "/tmp/ABSOLUTE.ANS",
                                            "C:\\DOS\\X.ANS",
                                            "SUB//./X.ANS",
                                            "",
                                            std::string("NUL\0../../X.ANS", 15),
                                            std::string(300, 'L') + ".ANS",
                                            std::string(300, 'L') + ".ANS",
                                            "DUP.ANS",
                                            "DUP.ANS",
                                            "A",
                                            "A.png/B",
                                            "ESCAPE.ANS"};
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back(DeflatedEntry(names[i], Art(static_cast<int>(i % 4))));
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("HOSTILE.ZIP", WriteZip(entries));
    folder.AddFolder("OUT");
    folder.Write("ESCAPE.ANS.png", "a file outside the output folder");
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "HOSTILE.ZIP"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_NE(run.out.find("rendered " + std::to_string(names.size()) + ", failed 0"), std::string::npos)
        << run.out;
    std::map<std::string, std::string> pictures = FilesBelow(folder / "OUT");
    EXPECT_EQ(pictures.size(), names.size());
    for (const auto& [path, bytes] : pictures) {
        EXPECT_EQ(path.rfind("HOSTILE/", 0), 0u) << path;
        EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << path;
    }
    EXPECT_EQ(ReadBytes(folder / "ESCAPE.ANS.png"), "a file outside the output folder");
    EXPECT_FALSE(fs::exists("/tmp/ABSOLUTE.ANS.png"));
}

// A pack met while walking a folder goes in its place below OUTDIR; a pack
// cut short is reported and its entries before the cut are rendered; an
// entry that cannot be decoded is reported with the entry, one whose name
// has a blank renders, and the batch goes on.
TEST(RenderPacks, DamageIsReportedAndTheBatchGoesOn) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("IN");
    folder.AddFolder("IN/sub");
    folder.Write("IN/PLAIN.ANS", Art(1));
    ZipEntry secret = DeflatedEntry("SECRET.ANS", Art(2), zip_test::EncryptedFlag);
    secret.method = zip_test::Stored;
    folder.Write("IN/sub/MIXED.ZIP",
                 WriteZip({DeflatedEntry("FINE.ANS", Art(3)), secret, DeflatedEntry("TWO WORDS.ANS", Art(4)),
                           DeflatedEntry("LAST.ANS", Art(5))}));
    ZipEntry cut = DeflatedEntry("CUT.ANS", std::string(20000, '\xDB'));
    cut.method = zip_test::Stored;  // so that the cut falls inside its bytes
    std::string whole = WriteZip({DeflatedEntry("FIRST.ANS", Art(6)), cut});
    folder.Write("IN/CUT.ZIP", whole.substr(0, whole.size() - 5000));
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "IN"});
    EXPECT_EQ(run.exitCode, 1) << run.both();
    std::map<std::string, std::string> pictures = FilesBelow(folder / "OUT");
    std::vector<std::string> made;
    for (const auto& [path, bytes] : pictures) made.push_back(path);
    EXPECT_EQ(made, (std::vector<std::string>{"CUT/FIRST.ANS.png", "PLAIN.ANS.png", "sub/MIXED/FINE.ANS.png",
                                              "sub/MIXED/LAST.ANS.png", "sub/MIXED/TWO WORDS.ANS.png"}));
    EXPECT_NE(run.err.find(folder / "IN/CUT.ZIP" + ": the pack cannot be read past entry 2: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(folder / "IN/CUT.ZIP" + ": CUT.ANS: Runtime error 030 at LoadFileBuffer/read."),
              std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find(folder / "IN/sub/MIXED.ZIP" + ": SECRET.ANS: Runtime error 030 at LoadFileBuffer/read."),
        std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("TWO WORDS"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("rendered 5, failed 3"), std::string::npos) << run.out;
}

// A pack whose folder of pictures is taken, by a folder of that name or by
// another pack of that name, puts its pictures beside it under PACK~2,
// PACK~3 and says so; the batch goes on.
TEST(RenderPacks, PacksWhoseFolderIsTakenMoveAside) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("IN");
    folder.AddFolder("IN/ART");
    folder.Write("IN/ART/X.ANS", Art(1));
    folder.Write("IN/ART.ZIP", WriteZip({DeflatedEntry("Y.ANS", Art(2))}));
    folder.Write("IN/ART.PAK", WriteZip({DeflatedEntry("Z.ANS", Art(3))}));
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "IN"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_NE(run.out.find("rendered 3, failed 0"), std::string::npos) << run.out;
    std::vector<std::string> made;
    for (const auto& [path, bytes] : FilesBelow(folder / "OUT")) made.push_back(path);
    EXPECT_EQ(made, (std::vector<std::string>{"ART/X.ANS.png", "ART~2/Z.ANS.png", "ART~3/Y.ANS.png"}));
    EXPECT_EQ(run.err, "tessarin-render: " + folder / "IN/ART.PAK" + ": its pictures go to " +
                           folder / "OUT/ART~2" + ", as " + folder / "OUT/ART" + " is taken\n" +
                           "tessarin-render: " + folder / "IN/ART.ZIP" + ": its pictures go to " +
                           folder / "OUT/ART~3" + ", as " + folder / "OUT/ART" + " is taken\n");
}

// Entry names that a terminal would take as commands (a title set by OSC, a
// colour and a clear by CSI, BEL, CR, backspace, DEL, C1 in UTF-8) reach
// standard error only as visible escapes, in the failure's reason too.
TEST(RenderPacks, NamesReachTheTerminalAsData) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"\x1b]0;OWNED\x07.ANS", "\\x1B]0;OWNED\\x07.ANS"},
        {"\x1b[31mRED\x1b[2J.ANS", "\\x1B[31mRED\\x1B[2J.ANS"},
        {"BACK\b\b\bCR\r.ANS", "BACK\\x08\\x08\\x08CR\\x0D.ANS"},
        {"C1\xC2\x9B"
         "2J\x7F.ANS",
         "C1\\u009B2J\\x7F.ANS"},
    };
    std::vector<ZipEntry> entries;
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("OUT");
    folder.AddFolder("OUT/NAMES");
    for (const auto& [name, shown] : names) {
        entries.push_back(DeflatedEntry(name, Art(1), zip_test::Utf8NameFlag));
        folder.Write("OUT/NAMES/" + name + ".png", "not a picture");  // so that each fails
    }
    folder.Write("NAMES.ZIP", WriteZip(entries));
    render_test::RunResult run = RunRender({"-o", folder / "OUT", "--jobs", "1", folder / "NAMES.ZIP"});
    EXPECT_EQ(run.exitCode, 1) << run.both();
    std::string expected;
    for (const auto& [name, shown] : names)
        expected += "tessarin-render: " + folder / "NAMES.ZIP" + ": " + shown + ": will not replace " +
                    folder / "OUT/NAMES/" + shown + ".png: it is not a PNG file\n";
    EXPECT_EQ(run.err, expected);
    for (char control : {'\x1b', '\x07', '\r', '\b', '\x7f'})
        EXPECT_EQ(run.err.find(control), std::string::npos) << static_cast<int>(control);
}

// A pack of many entries is read once, not once an entry: 20,000 tiny
// entries export as a folder of them does (re-reading the listing for each
// took minutes).
TEST(RenderPacks, APackOfTwentyThousandEntries) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20000; ++i)
        entries.push_back(DeflatedEntry("T" + std::to_string(i) + ".ANS", "\x1b[32mX"));
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("MANY.ZIP", WriteZip(entries));
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "MANY.ZIP"});
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("rendered 20000, failed 0"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(folder / "OUT/MANY/T19999.ANS.png"));
}

// A ZIP whose central directory cannot be read is exported from its local
// headers, as the selector lists it; the damage is reported.
TEST(RenderPacks, AZipWithADamagedCentralDirectoryExportsFromItsLocalHeaders) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    std::string zip = WriteZip({DeflatedEntry("ONE.ANS", Art(1)), DeflatedEntry("SUB/TWO.ANS", Art(2)),
                                DeflatedEntry("THREE.ANS", Art(3))});
    zip[zip_test::CentralDirectoryOffset(zip)] = 'X';
    folder.Write("DAMAGED.ZIP", zip);
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "DAMAGED.ZIP"});
    EXPECT_EQ(run.exitCode, 1) << run.both();
    std::vector<std::string> made;
    for (const auto& [path, bytes] : FilesBelow(folder / "OUT")) made.push_back(path);
    EXPECT_EQ(made, (std::vector<std::string>{"DAMAGED/ONE.ANS.png", "DAMAGED/SUB/TWO.ANS.png",
                                              "DAMAGED/THREE.ANS.png"}));
    EXPECT_EQ(run.err,
              "tessarin-render: " + folder / "DAMAGED.ZIP" +
                  ": the central directory cannot be read (Damaged Zip archive): entries listed from the "
                  "local headers: 3\n");
}

// A tar.gz made by libarchive: each entry its bytes, or a hard link to an
// entry before it, or (with size past its bytes) zeros up to size.
struct TarEntry {
    std::string name;
    std::string data;
    std::string hardLink;
    std::uint64_t size;
};

void WriteTarGz(const std::string& path, const std::vector<TarEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_ustar(a);
    archive_write_add_filter_gzip(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const TarEntry& tar : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, tar.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        if (!tar.hardLink.empty()) archive_entry_set_hardlink(entry, tar.hardLink.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(tar.hardLink.empty() ? tar.size : 0));
        archive_write_header(a, entry);
        archive_entry_free(entry);
        archive_write_data(a, tar.data.data(), tar.data.size());
        const std::string zeros(1 << 20, '\0');
        for (std::uint64_t written = tar.data.size(); written < tar.size && tar.hardLink.empty();
             written += zeros.size())
            archive_write_data(a, zeros.data(), std::min<std::uint64_t>(zeros.size(), tar.size - written));
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A pack whose last entry expands past the walk's room is no damage: the
// entries up to it are exported (the last, text art by its first bytes,
// from those), the line says the listing stops there, and the exit code
// is 0.
TEST(RenderPacks, TheWalksLimitIsToldAsALimit) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    std::string path = folder / "BIG.TAR.GZ";
    const std::string art = Art(1);
    std::string textThenZeros;
    while (textThenZeros.size() < (1u << 17)) textThenZeros += art;
    WriteTarGz(path, {{"FIRST.ANS", art, "", art.size()},
                      {"ZEROS.ANS", textThenZeros, "", PackWalkRoom + (16u << 20)}});
    render_test::RunResult run = RunRender({"-o", folder / "OUT", path});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_NE(run.out.find("rendered 2, failed 0"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "tessarin-render: " + path + ": the listing stops before entry 3: it expands past 256 MiB\n");
    EXPECT_TRUE(fs::exists(folder / "OUT/BIG.TAR/ZEROS.ANS.png"));
}

// A pack inside a pack exports as a folder of pictures in its place, up to
// three packs deep; deeper, a pack is an archive, of the rest, and gets no
// picture. An entry that wants the inner pack's folder moves aside.
TEST(RenderPacks, APackInsideAPackIsAFolderOfPictures) {
    std::string deeper = WriteZip({DeflatedEntry("C.ANS", Art(3))});
    std::string deep = WriteZip({DeflatedEntry("B.ANS", Art(2)), DeflatedEntry("DEEPER.ZIP", deeper)});
    std::string inner = WriteZip({DeflatedEntry("A.ANS", Art(1)), DeflatedEntry("SUB/DEEP.ZIP", deep)});
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("OUTER.ZIP", WriteZip({DeflatedEntry("X.ANS", Art(4)), DeflatedEntry("INNER.ZIP", inner),
                                        DeflatedEntry("INNER/Z.ANS", Art(5))}));
    folder.AddFolder("PLAIN");
    folder.Write("PLAIN/A.ANS", Art(1));
    folder.Write("PLAIN/B.ANS", Art(2));
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "OUTER.ZIP", folder / "PLAIN"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("rendered 6, failed 0, skipped 1 other in ", 0), 0u) << run.out;
    std::map<std::string, std::string> pictures = FilesBelow(folder / "OUT");
    std::vector<std::string> made;
    for (const auto& [path, bytes] : pictures) made.push_back(path);
    EXPECT_EQ(made, (std::vector<std::string>{"A.ANS.png", "B.ANS.png", "OUTER/INNER/A.ANS.png",
                                              "OUTER/INNER/SUB/DEEP/B.ANS.png", "OUTER/INNER~/Z.ANS.png",
                                              "OUTER/X.ANS.png"}));
    EXPECT_EQ(pictures["OUTER/INNER/A.ANS.png"], pictures["A.ANS.png"]);
    EXPECT_EQ(pictures["OUTER/INNER/SUB/DEEP/B.ANS.png"], pictures["B.ANS.png"]);
}

// A tar hard link exports as the entry it links to, a blank in its name
// or not, and is of its kind: a link to an XBin is its picture, a link to
// an image has none.
TEST(RenderPacks, ATarHardLinkIsThePictureOfTheEntryItLinksTo) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    const std::string art = Art(2);
    const std::string xbin = "XBIN\x1A" + std::string("\x04\0\x02\0\x10\0", 6) + std::string(16, '\x1E');
    const std::string png =
        "\x89PNG\r\n\x1A\n" + std::string("\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 21);
    WriteTarGz(folder / "LINKS.TAR.GZ", {{"ART.ANS", art, "", art.size()},
                                         {"SAME.ANS", "", "ART.ANS", 0},
                                         {"SAME TWO.ANS", "", "ART.ANS", 0},
                                         {"PIC.XB", xbin, "", xbin.size()},
                                         {"LINK.ANS", "", "PIC.XB", 0},
                                         {"IMAGE.PNG", png, "", png.size()},
                                         {"LINK.TXT", "", "IMAGE.PNG", 0}});
    render_test::RunResult run = RunRender({"-o", folder / "OUT", folder / "LINKS.TAR.GZ"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.out.rfind("rendered 5, failed 0, skipped 2 images in ", 0), 0u) << run.out;
    std::map<std::string, std::string> pictures = FilesBelow(folder / "OUT");
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_EQ(pictures["LINKS.TAR/SAME.ANS.png"], pictures["LINKS.TAR/ART.ANS.png"]);
    EXPECT_EQ(pictures["LINKS.TAR/SAME TWO.ANS.png"], pictures["LINKS.TAR/ART.ANS.png"]);
    EXPECT_EQ(pictures["LINKS.TAR/LINK.ANS.png"], pictures["LINKS.TAR/PIC.XB.png"]);
    EXPECT_NE(pictures["LINKS.TAR/PIC.XB.png"], pictures["LINKS.TAR/ART.ANS.png"]);
}

// Many packs are walked by the workers, one whole pack each, and few by
// the batch itself, which spreads their entries over the workers: either
// way the same pictures, the same summary and the same lines are made, for
// packs with damage, a hard link and a pack inside them among loose files.
TEST(RenderPacks, PacksWalkedByTheWorkersGiveWhatTheBatchsOwnWalkGives) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("IN");
    folder.Write("IN/LOOSE.ANS", Art(1));
    for (int k = 0; k < 4; ++k)
        folder.Write("IN/PACK" + std::to_string(k) + ".ZIP",
                     WriteZip({DeflatedEntry("A.ANS", Art(k)), DeflatedEntry("SUB/B.ANS", Art(k + 1))}));
    folder.Write("IN/NESTED.ZIP",
                 WriteZip({DeflatedEntry("INNER.ZIP", WriteZip({DeflatedEntry("C.ANS", Art(7))})),
                           DeflatedEntry("D.ANS", Art(8))}));
    ZipEntry cut = DeflatedEntry("CUT.ANS", std::string(20000, '\xDB'));
    cut.method = zip_test::Stored;
    std::string whole = WriteZip({DeflatedEntry("FIRST.ANS", Art(6)), cut});
    folder.Write("IN/CUT.ZIP", whole.substr(0, whole.size() - 5000));
    const std::string art = Art(2);
    WriteTarGz(folder / "IN/LINKS.TAR.GZ",
               {{"ART.ANS", art, "", art.size()}, {"SAME.ANS", "", "ART.ANS", 0}});
    // Bigger than an even share of the packs' bytes: walked by the batch.
    ZipEntry big = DeflatedEntry("BIG.ANS", std::string(300000, '\xB1'));
    big.method = zip_test::Stored;
    folder.Write("IN/ZBIG.ZIP", WriteZip({big, DeflatedEntry("SMALL.ANS", Art(9))}));
    auto lines = [](const std::string& text) {
        std::multiset<std::string> all;
        std::string::size_type start = 0;
        for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            all.insert(text.substr(start, end - start));
        return all;
    };
    std::map<std::string, std::string> first;
    render_test::RunResult here;
    for (const char* jobs : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::string out = folder / (std::string("OUT") + jobs);
        render_test::RunResult run = RunRender({"-o", out, "--jobs", jobs, folder / "IN"});
        EXPECT_EQ(run.exitCode, 1) << run.both();
        std::map<std::string, std::string> pictures = FilesBelow(out);
        std::string summary = run.out.substr(0, run.out.find(" in "));
        if (first.empty()) {
            first = pictures;
            here = run;
            here.out = summary;
            EXPECT_EQ(pictures.size(), 16u);
            EXPECT_EQ(summary, "rendered 16, failed 2, skipped 0");
            continue;
        }
        EXPECT_EQ(pictures, first);
        EXPECT_EQ(summary, here.out);
        std::string replaced = run.err;
        for (std::string::size_type at; (at = replaced.find(out)) != std::string::npos;)
            replaced.replace(at, out.size(), folder / "OUT1");
        EXPECT_EQ(lines(replaced), lines(here.err));
    }
}

}  // namespace
