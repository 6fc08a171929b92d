// The export by kind of entry: a tree with a file of every group, misnamed
// ones among them, loose and in packs (walked by the batch and by the
// workers), gives the program's pictures of its text art, libansilove's of
// its text-mode formats (the view's options aside), no picture of the rest,
// and the rest counted by group in the summary line; text-mode entries
// longer than the viewer's bytes, or than the most that is read; a pack of
// big images is not decoded past their first bytes; and the three real packs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hosts/kinds/text_mode_picture.h"
#include "packs/pack.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"
#include "tests/unit/kind_fixtures.h"
#include "tests/unit/picture_support.h"
#include "tests/unit/render_support.h"
#include "tests/unit/text_mode_fixtures.h"

namespace {

namespace fs = std::filesystem;
using render_test::ReadBytes;
using render_test::RunRender;
using render_test::RunResult;
using zip_test::DeflatedEntry;
using zip_test::WriteZip;
using zip_test::ZipEntry;

std::string AsText(const text_mode_fixtures::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The picture a file or entry should get.
enum class Made { ProgramPicture, TextModePicture, Nothing };

struct KindCase {
    std::string name;
    std::string bytes;
    Made made;
    TextModeFormat format = TextModeFormat::XBin;  // a text-mode picture's
};

std::vector<KindCase> EveryGroup() {
    using namespace kind_fixtures;
    using M = Made;
    using F = TextModeFormat;
    const std::string bin = BinCells() + BinCells();
    return {
        {"ART.ANS", Ansi, M::ProgramPicture},
        {"ANSI.TXT", Ansi, M::ProgramPicture},
        {"ANSI.PNG", Ansi, M::ProgramPicture},
        {"FILE_ID.DIZ", "Twelve pieces of 1980 in ANSI and XBin\r\n", M::ProgramPicture},
        {"PIC.XB", AsText(text_mode_fixtures::SmallXBin()), M::TextModePicture, F::XBin},
        {"XBIN.ANS", AsText(text_mode_fixtures::SmallXBin()), M::TextModePicture, F::XBin},
        {"PIC.BIN", bin, M::TextModePicture, F::Binary},
        {"SAUCED.ANS", bin + SauceTail(SauceBinaryText, 40), M::TextModePicture, F::Binary},
        {"PIC.ADF", ArtworxAdf(), M::TextModePicture, F::ArtWorx},
        {"PIC.IDF", AsText(text_mode_fixtures::SmallIceDraw()), M::TextModePicture, F::IceDraw},
        {"PIC.TND", AsText(text_mode_fixtures::SmallTundraDraw()), M::TextModePicture, F::TundraDraw},
        {"PIC.PCB", AsText(text_mode_fixtures::SmallPcBoard()), M::TextModePicture, F::PcBoard},
        {"IMAGE.PNG", Png(), M::Nothing},
        {"PNG.ANS", Png(), M::Nothing},
        {"SONG.MP3", Mp3Frames(), M::Nothing},
        {"MP3.ANS", Mp3Frames(), M::Nothing},
        {"TUNE.MOD", TaggedMod("tune"), M::Nothing},
        {"TOOL.EXE", DosExe(), M::Nothing},
        {"DEMO.PRG", C64Basic(), M::Nothing},
        {"INFO.HTM", "<HTML><HEAD><TITLE>x</TITLE>", M::Nothing},
        {"NOTE.PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", M::Nothing},
        {"EMPTY.ANS", "", M::Nothing},
        {"DATA.ANS", Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), M::Nothing},
    };
}

// Of EveryGroup(): 4 text art and 8 text-mode pictures made, and skipped:
const char* const EveryGroupSkipped = "skipped 2 images, 3 music, 2 programs, 2 documents, 2 other";

// Every file below folder, by its path below it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = ReadBytes(it->path());
    return files;
}

std::string DrawnPng(const std::string& bytes, TextModeFormat format) {
    TextModePicture picture =
        DrawTextModePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), format);
    EXPECT_EQ(picture.reason, "");
    return std::string(picture.png.begin(), picture.png.end());
}

// The summary line up to its time.
std::string Summary(const RunResult& run) { return run.out.substr(0, run.out.find(" in ")); }

// The cases' pictures in folder (below OUTDIR): exactly the text art's and
// the text-mode formats', these libansilove's of the same bytes, the
// misnamed text art's that of ART.ANS.
void ExpectPicturesOf(const std::vector<KindCase>& cases, const std::map<std::string, std::string>& made,
                      const std::string& folder) {
    std::set<std::string> expected;
    for (const KindCase& c : cases) {
        std::string path = folder + c.name + ".png";
        if (c.made == Made::Nothing) continue;
        expected.insert(path);
        auto found = made.find(path);
        if (found == made.end()) continue;
        if (c.made == Made::TextModePicture) {
            EXPECT_TRUE(found->second == DrawnPng(c.bytes, c.format))
                << path << " is not libansilove's picture";
        }
        if (c.made == Made::ProgramPicture && c.bytes == kind_fixtures::Ansi &&
            made.count(folder + "ART.ANS.png")) {
            EXPECT_TRUE(found->second == made.at(folder + "ART.ANS.png")) << path;
        }
    }
    std::set<std::string> there;
    for (const auto& [path, bytes] : made)
        if (path.rfind(folder, 0) == 0 && path.find('/', folder.size()) == std::string::npos)
            there.insert(path);
    EXPECT_EQ(there, expected) << folder;
}

// Loose files and three packs of the same files: with one worker the batch
// walks the packs, with two or three the workers do; either way the same
// pictures. With the view's options the text-mode pictures stay
// libansilove's own.
TEST(RenderKinds, EveryGroupLooseAndPackedGetsItsPictureOrItsCount) {
    std::vector<KindCase> cases = EveryGroup();
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("IN");
    folder.AddFolder("IN/LOOSE");
    std::vector<ZipEntry> entries;
    for (const KindCase& c : cases) {
        folder.Write("IN/LOOSE/" + c.name, c.bytes);
        entries.push_back(DeflatedEntry(c.name, c.bytes));
    }
    for (const char* pack : {"K0.ZIP", "K1.ZIP", "K2.ZIP"})
        folder.Write(std::string("IN/") + pack, WriteZip(entries));
    const std::string all =
        "rendered 48, failed 0, skipped 8 images, 12 music, 8 programs, 8 documents, 8 other";
    std::map<std::string, std::string> first;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--jobs", "1"},
          {"--jobs", "2"},
          {"--jobs", "3"},
          {"--jobs", "2", "small", "--crop", "--scale", "2", "--aspect"}}) {
        std::string out = folder / ("OUT" + std::to_string(options.size()) + options[1]);
        std::vector<std::string> arguments = {"-o", out};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(folder / "IN");
        RunResult run = RunRender(arguments);
        SCOPED_TRACE(arguments[3] + (options.size() > 2 ? " with the view's options" : ""));
        EXPECT_EQ(run.exitCode, 0) << run.both();
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Summary(run), all) << run.out;
        std::map<std::string, std::string> made = FilesBelow(out);
        for (const char* place : {"LOOSE/", "K0/", "K1/", "K2/"}) ExpectPicturesOf(cases, made, place);
        if (first.empty()) {
            first = made;
        }
        if (options.size() == 2) {
            EXPECT_TRUE(made == first) << "the pictures differ from those of --jobs 1";
        }
    }
    // Alone, the loose folder's line.
    RunResult loose = RunRender({"-o", folder / "ALONE", folder / "IN/LOOSE"});
    EXPECT_EQ(loose.exitCode, 0) << loose.both();
    EXPECT_EQ(Summary(loose), std::string("rendered 12, failed 0, ") + EveryGroupSkipped) << loose.out;
}

// XBin of width x height cells, uncompressed, with the default font and
// palette.
std::string PlainXBin(int width, int height) {
    std::string xbin =
        "XBIN\x1A" + kind_fixtures::Bytes({width & 0xFF, width >> 8, height & 0xFF, height >> 8, 16, 0});
    for (int i = 0; i < width * height; ++i) xbin += (i % 3 == 0) ? "\xDB\x1E" : "\xB1\x4F";
    return xbin;
}

// A text-mode file is drawn from all its bytes, past the 65,535 the viewer
// reads (a BIN whose record at its end says so, an XBin): as a file, and as
// an entry walked by the batch and by a worker. Past TextModeFileRoom it is
// not drawn, and says why.
TEST(RenderKinds, TextModeFilesAreDrawnWhole) {
    std::string bin;
    while (bin.size() < 80000) bin += kind_fixtures::BinCells();
    const std::vector<KindCase> cases = {
        {"LONG.ANS", bin + kind_fixtures::SauceTail(SauceBinaryText, 80), Made::TextModePicture,
         TextModeFormat::Binary},
        {"LONG.XB", PlainXBin(200, 200), Made::TextModePicture, TextModeFormat::XBin},
    };
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("IN");
    std::vector<ZipEntry> entries;
    for (const KindCase& c : cases) {
        ASSERT_GT(c.bytes.size(), 65535u);
        folder.Write("IN/" + c.name, c.bytes);
        entries.push_back(DeflatedEntry(c.name, c.bytes));
    }
    std::string huge = PlainXBin(80, 25) + std::string(TextModeFileRoom, '\0');
    folder.Write("IN/HUGE.XB", huge);
    entries.push_back(DeflatedEntry("HUGE.XB", huge));
    folder.Write("IN/P1.ZIP", WriteZip(entries));
    folder.Write("IN/P2.ZIP", WriteZip(entries));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::string out = folder / (std::string("OUT") + jobs);
        RunResult run = RunRender({"-o", out, "--jobs", jobs, folder / "IN"});
        EXPECT_EQ(run.exitCode, 1) << run.both();
        EXPECT_EQ(Summary(run), "rendered 6, failed 3, skipped 0") << run.out;
        std::map<std::string, std::string> made = FilesBelow(out);
        for (const char* place : {"", "P1/", "P2/"}) {
            ExpectPicturesOf(cases, made, place);
            std::string line = folder / "IN/" + (place[0] == '\0' ? "" : std::string(place, 2) + ".ZIP: ") +
                               "HUGE.XB: longer than 32 MiB, the most of a text-mode picture that is read\n";
            EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
        }
        picture_test::DecodedPng bin = picture_test::DecodePng(
            picture_test::Bytes(made["P1/LONG.ANS.png"].begin(), made["P1/LONG.ANS.png"].end()));
        EXPECT_EQ(bin.width, 160 * 8);
        EXPECT_EQ(bin.height, 250 * 16) << "every row of the BIN";
    }
}

// Entries that their first bytes settle (images here) are not read past
// those: a ZIP of nine 30 MiB images, more than the walk's room in all, is
// walked to its end.
TEST(RenderKinds, APackOfBigImagesIsNotDecodedPastTheirFirstBytes) {
    const std::string image = kind_fixtures::Png() + std::string(30u << 20, '\0');
    ZipEntry big;
    big.method = zip_test::Deflated;
    big.prepared = true;
    big.payload = zip_test::Deflate(image);
    big.crc = zip_test::Crc32(image);
    big.size = static_cast<std::uint32_t>(image.size());
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 9; ++i) {
        entries.push_back(big);
        entries.back().name = "BIG" + std::to_string(i) + ".PNG";
    }
    entries.push_back(DeflatedEntry("LAST.ANS", kind_fixtures::Ansi));
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("BIG.ZIP", WriteZip(entries));
    RunResult run = RunRender({"-o", folder / "OUT", folder / "BIG.ZIP"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Summary(run), "rendered 1, failed 0, skipped 9 images") << run.out;
    EXPECT_TRUE(fs::exists(folder / "OUT/BIG/LAST.ANS.png"));
}

// The three real packs: every ANSI, XBin, BIN, TundraDraw and DIZ entry has
// its picture (the text-mode ones libansilove's), the PNG images and the C64
// program none.
TEST(RenderKinds, TheRealPacks) {
    const fs::path packs = TESSARIN_PACKS_DIR;
    if (!fs::is_directory(packs)) GTEST_SKIP() << "no packs at " << packs;
    ScratchFolder folder(ScratchFolder::StayOutside);
    RunResult run =
        RunRender({"-o", folder / "OUT", packs / "1980.ZIP", packs / "BLOCKALY.ZIP", packs / "BLOCKMAN.ZIP"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Summary(run), "rendered 129, failed 0, skipped 6 images, 1 program") << run.out;
    std::map<std::string, std::string> made = FilesBelow(folder / "OUT");
    std::size_t entries = 0;
    for (const char* pack : {"1980.ZIP", "BLOCKALY.ZIP", "BLOCKMAN.ZIP"}) {
        std::string place = std::string(pack).substr(0, std::string(pack).size() - 4) + "/";
        for (const picture_test::PackFile& file :
             picture_test::PackEntries(pack, [](const std::string&) { return true; })) {
            ++entries;
            using picture_test::EndsWith;
            std::string path = place + file.name + ".png";
            std::string bytes(file.bytes.begin(), file.bytes.end());
            bool none = EndsWith(file.name, ".png") || EndsWith(file.name, ".prg");
            EXPECT_EQ(made.count(path), none ? 0u : 1u) << path;
            if (std::optional<TextModeFormat> format = TextModeFormatOf(DecideEntryKind(bytes, file.name))) {
                EXPECT_TRUE(made[path] == DrawnPng(bytes, *format))
                    << path << " is not libansilove's picture";
            }
        }
    }
    EXPECT_EQ(entries, 136u);
    EXPECT_EQ(made.size(), 129u);
}

}  // namespace
