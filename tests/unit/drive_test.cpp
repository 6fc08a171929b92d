// The drives the DOS layer serves: a file's SAUCE record read through the
// drive that holds it, a host folder, a pack, a file in memory or an alias,
// the same way.
#include "platform/drive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "tests/support/program_piece.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

// A SAUCE record of 128 bytes (ID, version, title, author, group, date, the
// number of comment lines, the rest zero, as drawing programs write it),
// after its block of comment lines when it has some.
std::string Sauce(const std::string& title, const std::string& author, const std::string& group = "",
                  const std::vector<std::string>& comments = {}) {
    std::string block;
    if (!comments.empty()) block = "COMNT";
    for (const std::string& line : comments) block += line + std::string(64 - line.size(), ' ');
    std::string record = "SAUCE00";
    record += title + std::string(35 - title.size(), ' ');
    record += author + std::string(20 - author.size(), ' ');
    record += group + std::string(20 - group.size(), ' ');
    record += "20250101";
    record += std::string(104 - record.size(), '\0');
    record += static_cast<char>(comments.size());
    record += std::string(128 - record.size(), '\0');
    return block + record;
}

// As many comment lines as a record can count.
std::vector<std::string> MostComments() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 255; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

struct SauceCase {
    const char* name;
    std::string bytes;
    bool present;
    std::string title;
    std::string author;
    std::string group;
    std::vector<std::string> comments;
    std::size_t trailerSize;  // the record, its comments and the SUB before them
};

std::vector<SauceCase> SauceCases() {
    const std::string art = "\x1b[1;31mart\r\n\x1a";
    const std::vector<std::string> notes = {"first line", "  second, indented"};
    return {
        {"BOTH.ANS",
         art + Sauce("Night Sky", "the TESSARIN project", "Our Group"),
         true,
         "Night Sky",
         "the TESSARIN project",
         "Our Group",
         {},
         129},
        {"CP437.ANS",
         art + Sauce("\xb0\xb1\xb2 Shades \x03", "Anon"),
         true,
         "\xb0\xb1\xb2 Shades \x03",
         "Anon",
         "",
         {},
         129},
        {"FULL.ANS",
         art + Sauce(std::string(35, 'T'), std::string(20, 'A'), std::string(20, 'G')),
         true,
         std::string(35, 'T'),
         std::string(20, 'A'),
         std::string(20, 'G'),
         {},
         129},
        {"NONE.ANS", art, false, "", "", "", {}, 0},
        {"MOVED.ANS", art + Sauce("Moved", "Away") + "x", false, "", "", "", {}, 0},
        {"BARE.ANS", Sauce("Bare", "File"), true, "Bare", "File", "", {}, 128},
        {"SHORT.ANS", "SAUCE00", false, "", "", "", {}, 0},
        {"EMPTY.ANS", "", false, "", "", "", {}, 0},
        // Longer than one read of the pack's entry: the record is found at
        // the very end.
        {"LONG.ANS", std::string(200000, 'x') + Sauce("Long", "Writer"), true, "Long", "Writer", "", {}, 128},
        // Comment lines come with the record: a few, all a file has, and the
        // most a record counts, whose block and SUB fill the whole tail that
        // a drive reads (over a pack's reads, from the middle of the entry).
        {"NOTES.ANS", art + Sauce("Notes", "Writer", "", notes), true, "Notes", "Writer", "", notes,
         1 + 5 + 2 * 64 + 128},
        {"ALONE.ANS",
         Sauce("Alone", "Writer", "", {"only"}),
         true,
         "Alone",
         "Writer",
         "",
         {"only"},
         5 + 64 + 128},
        {"MOST.ANS", std::string(120000, 'x') + "\x1a" + Sauce("Most", "Writer", "", MostComments()), true,
         "Most", "Writer", "", MostComments(), SauceTailRoom},
    };
}

// The case's record read through the drive under name.
void ExpectRecord(Drive& drive, const char* name, const SauceCase& c) {
    SCOPED_TRACE(name);
    SauceRecord sauce = drive.ReadSauce(TextOf(name));
    EXPECT_EQ(sauce.present, c.present);
    EXPECT_EQ(sauce.title, c.title);
    EXPECT_EQ(sauce.author, c.author);
    EXPECT_EQ(sauce.group, c.group);
    EXPECT_EQ(sauce.date, c.present ? "20250101" : "");
    EXPECT_EQ(sauce.comments, c.comments);
    EXPECT_EQ(sauce.trailerSize, c.trailerSize);
}

// check run on the drive the run serves for first.
void OnServedDrive(const std::string& first, const std::function<void(Drive&)>& check) {
    HeadlessHost host;
    RunPieceServed(host,
                   [&] {
                       ASSERT_NE(CurrentMachine().dos.drive, nullptr) << first;
                       check(*CurrentMachine().dos.drive);
                   },
                   {first});
}

// Each case's record read through the drive the run serves for first.
void ExpectRecords(const std::string& first, const std::vector<SauceCase>& cases) {
    OnServedDrive(first, [&](Drive& drive) {
        for (const SauceCase& c : cases) ExpectRecord(drive, c.name, c);
        EXPECT_FALSE(drive.ReadSauce(TextOf("NOSUCH.ANS")).present);
        EXPECT_FALSE(drive.ReadSauce(TextOf("FOLDER.ANS")).present);
    });
}

TEST(DriveSauce, IsReadFromTheTailOfAFileInAFolder) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    for (const SauceCase& c : SauceCases()) folder.Write(c.name, c.bytes);
    folder.AddFolder("FOLDER.ANS");
    // A FIFO in a file's place is not waited on.
    folder.AddFifo("PIPE.ANS");
    std::vector<SauceCase> cases = SauceCases();
    cases.push_back({"PIPE.ANS", "", false, "", "", "", {}, 0});
    ExpectRecords(folder.path(), cases);
}

TEST(DriveSauce, IsReadFromTheEndOfAPackEntry) {
    std::vector<zip_test::ZipEntry> entries;
    for (const SauceCase& c : SauceCases()) entries.push_back(zip_test::DeflatedEntry(c.name, c.bytes));
    zip_test::ZipEntry folderEntry = zip_test::DeflatedEntry("FOLDER.ANS/", "");
    folderEntry.method = zip_test::Stored;
    entries.push_back(folderEntry);
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("ART.ZIP", zip_test::WriteZip(entries));
    ExpectRecords(folder / "ART.ZIP", SauceCases());
}

// A file held in memory keeps its tail as a pack entry's reader leaves it:
// the last SauceTailRoom bytes, or all of a shorter file.
TEST(DriveSauce, IsReadFromTheTailAMemoryDriveHolds) {
    for (const SauceCase& c : SauceCases()) {
        std::size_t size = c.bytes.size();
        std::string tail = c.bytes.substr(size > SauceTailRoom ? size - SauceTailRoom : 0);
        std::unique_ptr<Drive> drive(NewMemoryDrive({c.name, c.bytes, false, tail}));
        ExpectRecord(*drive, c.name, c);
    }
}

// A file whose name the command line cannot carry is served under an alias
// (the folder drive below it): its record is read under the alias.
TEST(DriveSauce, IsReadUnderAnAlias) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    for (const SauceCase& c : SauceCases()) {
        std::string name = std::string("WITH BLANK ") + c.name;
        folder.Write(name, c.bytes);
        OnServedDrive(folder / name, [&](Drive& drive) {
            std::string alias = std::string("WITH_BLANK_") + c.name;
            ExpectRecord(drive, alias.c_str(), c);
        });
    }
}

}  // namespace
