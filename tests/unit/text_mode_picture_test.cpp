// Pictures of the text-mode formats: the real packs' XBin, BIN and
// TundraDraw entries and a small file of our own in each format, pixel for
// pixel against what the ansilove command draws with its default options;
// a BIN's width from its SAUCE record; the bounds that refuse huge pictures
// before drawing; bad files; and nothing left behind.
#include "hosts/kinds/text_mode_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/kinds/image_picture.h"
#include "hosts/kinds/text_mode_extent.h"
#include "platform/sauce.h"
#include "tests/unit/picture_support.h"
#include "tests/unit/text_mode_fixtures.h"

namespace {

using picture_test::Bytes;
using picture_test::DecodePng;
using picture_test::FirstDifference;
using namespace text_mode_fixtures;

// A file of ours in a format, with the name that tells the ansilove command
// its format and the options it needs to draw what the module draws.
struct SmallFile {
    const char* name;
    TextModeFormat format;
    Bytes bytes;
    std::vector<std::string> commandOptions;
    int width;  // of the picture, in pixels
};

std::vector<SmallFile> SmallFiles() {
    return {
        {"small.xb", TextModeFormat::XBin, SmallXBin(), {}, 16 * 8},
        {"small.adf", TextModeFormat::ArtWorx, SmallArtWorx(), {}, 80 * 8},
        {"small.idf", TextModeFormat::IceDraw, SmallIceDraw(), {}, 80 * 8},
        {"small.tnd", TextModeFormat::TundraDraw, WithSauce(SmallTundraDraw(), 1, 8, 80), {}, 80 * 8},
        {"small.pcb", TextModeFormat::PcBoard, SmallPcBoard(), {}, 80 * 8},
        // The command takes no width from SAUCE: it is told.
        {"sauce40.bin",
         TextModeFormat::Binary,
         WithSauce(Cells(40 * 7 + 5), 5, 20, 0, 1),
         {"-c", "40"},
         40 * 8},
        {"plain.bin", TextModeFormat::Binary, Cells(160 * 3), {}, 160 * 8},
        {"sauce-character-type.bin",
         TextModeFormat::Binary,
         WithSauce(Cells(60 * 4), 1, 1, 60),
         {"-c", "60"},
         60 * 8},
    };
}

void ExpectAsAnsiloveDraws(const TextModePicture& picture, const Bytes& bytes, const std::string& name,
                           const std::vector<std::string>& options) {
    ASSERT_EQ(picture.reason, "");
    Bytes theirs = picture_test::AnsiloveDraws(bytes, name, options);
    EXPECT_EQ(FirstDifference(DecodePng(picture.png), DecodePng(theirs)), "");
}

bool HaveAnsiloveCommand() { return !picture_test::AnsiloveCommand().empty(); }

TEST(TextModePicture, EachFormatIsDrawnAsTheAnsiloveCommandDrawsIt) {
    if (!HaveAnsiloveCommand()) GTEST_SKIP() << "no ansilove command";
    for (const SmallFile& file : SmallFiles()) {
        SCOPED_TRACE(file.name);
        TextModePicture picture = DrawTextModePicture(file.bytes.data(), file.bytes.size(), file.format);
        ExpectAsAnsiloveDraws(picture, file.bytes, file.name, file.commandOptions);
        EXPECT_EQ(picture.width, file.width);
        EXPECT_EQ(DecodePng(picture.png).height, picture.height);
    }
}

// Every XBin, BIN and TundraDraw entry of the real packs, and a thumbnail
// of each picture: 320 on its long side (they are all larger), its aspect
// ratio kept.
TEST(TextModePicture, TheRealPacksEntriesAreDrawnAsTheAnsiloveCommandDrawsThem) {
    if (!HaveAnsiloveCommand()) GTEST_SKIP() << "no ansilove command";
    struct Kind {
        const char* extension;
        TextModeFormat format;
    };
    const Kind kinds[] = {{".xb", TextModeFormat::XBin},
                          {".bin", TextModeFormat::Binary},
                          {".tnd", TextModeFormat::TundraDraw}};
    int seen = 0;
    for (const char* pack : {"1980.ZIP", "BLOCKALY.ZIP"}) {
        for (const Kind& kind : kinds) {
            auto wanted = [&](const std::string& name) {
                return picture_test::EndsWith(name, kind.extension);
            };
            for (const picture_test::PackFile& file : picture_test::PackEntries(pack, wanted)) {
                SCOPED_TRACE(file.name);
                TextModePicture picture =
                    DrawTextModePicture(file.bytes.data(), file.bytes.size(), kind.format);
                ExpectAsAnsiloveDraws(picture, file.bytes, "entry" + std::string(kind.extension), {});
                Thumbnail thumbnail =
                    MakeThumbnail(picture.png.data(), picture.png.size(), GalleryThumbnailBox);
                ASSERT_EQ(thumbnail.reason, "");
                EXPECT_EQ(std::max(thumbnail.width, thumbnail.height), 320);
                double exact = picture.width >= picture.height ? 320.0 * picture.height / picture.width
                                                               : 320.0 * picture.width / picture.height;
                EXPECT_LE(std::abs(std::min(thumbnail.width, thumbnail.height) - exact), 1.0);
                ++seen;
            }
        }
    }
    if (seen == 0) GTEST_SKIP() << "no packs at " << TESSARIN_PACKS_DIR;
    EXPECT_EQ(seen, 6 + 2 + 3 + 1 + 1);
}

// A BIN is as wide as its SAUCE record says; without a record it has
// libansilove's 160 columns, and the record's bytes are not drawn as cells.
TEST(TextModePicture, ABinIsAsWideAsItsSauceRecordSays) {
    Bytes cells = Cells(40 * 10);
    struct Case {
        const char* what;
        Bytes file;
        int width, height;
    };
    const Case cases[] = {
        {"40 columns from the record", WithSauce(cells, 5, 20), 40 * 8, 10 * 16},
        {"no record", cells, 160 * 8, 2 * 16},
        {"a record without a width", WithSauce(cells, 5, 0), 160 * 8, 2 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextModePicture picture = DrawTextModePicture(c.file.data(), c.file.size(), TextModeFormat::Binary);
        ASSERT_EQ(picture.reason, "");
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    }
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A few bytes that would make libansilove allocate gigabytes are refused
// before it draws; the bounds hold the real pictures and our files within
// a small factor.
TEST(TextModePicture, APictureThatCouldExceed100MillionPixelsIsRefusedBeforeDrawing) {
    Bytes xbin;
    Append(xbin, "XBIN\x1a");
    AppendWord(xbin, 8000);
    AppendWord(xbin, 8000);
    xbin.insert(xbin.end(), {16, 0, 'A', 7});
    Bytes tundra;
    Append(tundra, "\x18TUNDRA24\x01");
    AppendBigEndian(tundra, 20000);
    AppendBigEndian(tundra, 0);
    tundra.push_back('A');
    Bytes pcBoard(20000, '\n');
    pcBoard.push_back('A');
    Bytes iceDraw;
    Append(iceDraw,
           "\x04"
           "1.4");
    for (std::uint16_t corner : {0, 0, 79, 0}) AppendWord(iceDraw, corner);
    for (int run = 0; run < 4000; ++run) iceDraw.insert(iceDraw.end(), {1, 0, 0xFF, 0, 'A', 7});
    iceDraw.resize(iceDraw.size() + 4096 + 48);
    struct Huge {
        const char* what;
        TextModeFormat format;
        Bytes file;
        const char* reason;
    };
    const Huge huge[] = {
        {"XBin", TextModeFormat::XBin, xbin,
         "its picture could be 64000 x 128000 pixels, more than 100 million"},
        {"TundraDraw", TextModeFormat::TundraDraw, tundra,
         "its picture could be 640 x 320032 pixels, more than 100 million"},
        {"PCBoard", TextModeFormat::PcBoard, pcBoard,
         "its picture could be 640 x 324032 pixels, more than 100 million"},
        {"IDF", TextModeFormat::IceDraw, iceDraw,
         "its picture could be 640 x 204016 pixels, more than 100 million"},
    };
    long before = PeakKilobytes();
    for (const Huge& h : huge) {
        SCOPED_TRACE(h.what);
        TextModePicture picture = DrawTextModePicture(h.file.data(), h.file.size(), h.format);
        EXPECT_EQ(picture.reason, h.reason);
        EXPECT_TRUE(picture.png.empty());
    }
    EXPECT_LT(PeakKilobytes() - before, 100 * 1024) << "kilobytes";
}

TEST(TextModePicture, TheBoundsHoldThePicturesDrawn) {
    std::vector<std::pair<TextModeFormat, Bytes>> files;
    for (const SmallFile& file : SmallFiles()) files.emplace_back(file.format, file.bytes);
    for (const char* pack : {"1980.ZIP", "BLOCKALY.ZIP"})
        for (auto [extension, format] :
             {std::pair{".xb", TextModeFormat::XBin}, std::pair{".bin", TextModeFormat::Binary},
              std::pair{".tnd", TextModeFormat::TundraDraw}})
            for (picture_test::PackFile& file : picture_test::PackEntries(
                     pack, [&](const std::string& name) { return picture_test::EndsWith(name, extension); }))
                files.emplace_back(format, std::move(file.bytes));
    for (const auto& [format, bytes] : files) {
        SCOPED_TRACE(std::string(TextModeFormatName(format)) + ", " + std::to_string(bytes.size()) +
                     " bytes");
        SauceRecord sauce = ReadSauceTail(bytes.data(), bytes.size());
        int columns = format == TextModeFormat::Binary ? SauceColumns(sauce) : 0;
        TextModeExtent most =
            MostTextModeExtent(bytes.data(), bytes.size() - sauce.trailerSize, format, columns);
        TextModePicture picture = DrawTextModePicture(bytes.data(), bytes.size(), format);
        ASSERT_EQ(picture.reason, "");
        EXPECT_LE(static_cast<std::uint64_t>(picture.width), most.width);
        EXPECT_LE(static_cast<std::uint64_t>(picture.height), most.height);
        EXPECT_LE(most.Pixels(), 4u * static_cast<std::uint64_t>(picture.width) * picture.height);
    }
}

// Empty, short, cut and garbled files: a reason where the format cannot be
// read; where any bytes are a picture (BIN, PCBoard), a picture. Never a
// crash, never a picture larger than its bound.
TEST(TextModePicture, BadFilesGiveAReasonOrAPicture) {
    Bytes noise(3000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    auto first = [](const Bytes& bytes, std::size_t count) {
        return Bytes(bytes.begin(), bytes.begin() + count);
    };
    for (const SmallFile& file : SmallFiles()) {
        bool anyBytesDraw = file.format == TextModeFormat::Binary || file.format == TextModeFormat::PcBoard;
        const std::pair<const char*, Bytes> bad[] = {
            {"empty", {}},
            {"one byte", first(file.bytes, 1)},
            {"its first 11 bytes", first(file.bytes, 11)},
            {"its first half", first(file.bytes, file.bytes.size() / 2)},
            {"noise", noise},
            {"a SAUCE record alone", WithSauce({}, 5, 20)},
        };
        for (const auto& [what, bytes] : bad) {
            SCOPED_TRACE(std::string(file.name) + ": " + what);
            TextModePicture picture = DrawTextModePicture(bytes.data(), bytes.size(), file.format);
            EXPECT_EQ(picture.reason.empty(), !picture.png.empty());
            if (!anyBytesDraw && (bytes.size() <= 11 || bytes == noise)) {
                EXPECT_NE(picture.reason, "");
            }
            if (picture.reason.empty()) {
                TextModeExtent most = MostTextModeExtent(bytes.data(), bytes.size(), file.format, 0);
                EXPECT_LE(static_cast<std::uint64_t>(picture.height), most.height);
                EXPECT_TRUE(DecodePng(picture.png).ok);
            }
        }
    }
}

std::size_t DescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Drawing leaves nothing behind in this process, whether it draws or
// fails: after the first drawing (which loads the library) its descriptors
// are as they were, and no child is left to reap. (What libansilove holds
// goes with its child; the memcheck run checks that it frees it there.)
TEST(TextModePicture, NothingIsLeftBehindAfterDrawing) {
    std::vector<SmallFile> files = SmallFiles();
    Bytes large = Cells(160 * 400);
    DrawTextModePicture(large.data(), large.size(), TextModeFormat::Binary);
    std::size_t descriptors = DescriptorCount();
    for (int round = 0; round < 5; ++round) {
        for (const SmallFile& file : files) {
            EXPECT_EQ(DrawTextModePicture(file.bytes.data(), file.bytes.size(), file.format).reason, "");
            EXPECT_NE(DrawTextModePicture(file.bytes.data(), 5, TextModeFormat::XBin).reason, "");
        }
        EXPECT_EQ(DrawTextModePicture(large.data(), large.size(), TextModeFormat::Binary).reason, "");
    }
    EXPECT_EQ(DescriptorCount(), descriptors);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// libansilove reads through a null pointer for an XBin that asks for 512
// characters and brings no font (the ansilove command crashes on it too):
// it draws in a child process, so this costs the file its picture and no
// more.
TEST(TextModePicture, AFileThatCrashesLibansiloveGivesAReason) {
    Bytes xbin;
    Append(xbin, "XBIN\x1a");
    AppendWord(xbin, 16);
    AppendWord(xbin, 4);
    xbin.insert(xbin.end(), {0, 0x10});
    Bytes cells = Cells(64);
    xbin.insert(xbin.end(), cells.begin(), cells.end());
    TextModePicture picture = DrawTextModePicture(xbin.data(), xbin.size(), TextModeFormat::XBin);
    EXPECT_TRUE(picture.reason.rfind("libansilove crashed on it (signal ", 0) == 0 ||
                picture.reason.rfind("libansilove ended without an answer", 0) == 0)
        << picture.reason;
    EXPECT_TRUE(picture.png.empty());
    Bytes fine = SmallXBin();
    EXPECT_EQ(DrawTextModePicture(fine.data(), fine.size(), TextModeFormat::XBin).reason, "");
}

}  // namespace
