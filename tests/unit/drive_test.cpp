// The drives the DOS layer serves: a file's SAUCE record read through the
// drive that holds it, a host folder or a pack, the same way.
#include "platform/drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "tests/support/program_piece.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

// A SAUCE record of 128 bytes: ID, version, title, author, group, date, the
// rest zero, as drawing programs write it.
std::string Sauce(const std::string& title, const std::string& author, const std::string& group = "") {
    std::string record = "SAUCE00";
    record += title + std::string(35 - title.size(), ' ');
    record += author + std::string(20 - author.size(), ' ');
    record += group + std::string(20 - group.size(), ' ');
    record += "20250101";
    record += std::string(128 - record.size(), '\0');
    return record;
}

struct SauceCase {
    const char* name;
    std::string bytes;
    bool present;
    std::string title;
    std::string author;
    std::string group;
};

std::vector<SauceCase> SauceCases() {
    const std::string art = "\x1b[1;31mart\r\n\x1a";
    return {
        {"BOTH.ANS", art + Sauce("Night Sky", "the TESSARIN project", "Our Group"), true, "Night Sky",
         "the TESSARIN project", "Our Group"},
        {"CP437.ANS", art + Sauce("\xb0\xb1\xb2 Shades \x03", "Anon"), true, "\xb0\xb1\xb2 Shades \x03",
         "Anon", ""},
        {"FULL.ANS", art + Sauce(std::string(35, 'T'), std::string(20, 'A'), std::string(20, 'G')), true,
         std::string(35, 'T'), std::string(20, 'A'), std::string(20, 'G')},
        {"NONE.ANS", art, false, "", "", ""},
        {"MOVED.ANS", art + Sauce("Moved", "Away") + "x", false, "", "", ""},
        {"BARE.ANS", Sauce("Bare", "File"), true, "Bare", "File", ""},
        {"SHORT.ANS", "SAUCE00", false, "", "", ""},
        {"EMPTY.ANS", "", false, "", "", ""},
        // Longer than one read of the pack's entry: the record is found at
        // the very end.
        {"LONG.ANS", std::string(200000, 'x') + Sauce("Long", "Writer"), true, "Long", "Writer", ""},
    };
}

// Each case's record read through the drive the run serves for first.
void ExpectRecords(const std::string& first, const std::vector<SauceCase>& cases) {
    HeadlessHost host;
    RunPieceServed(host,
                   [&] {
                       ASSERT_NE(CurrentMachine().dos.drive, nullptr) << first;
                       Drive& drive = *CurrentMachine().dos.drive;
                       for (const SauceCase& c : cases) {
                           SauceRecord sauce = drive.ReadSauce(TextOf(c.name));
                           EXPECT_EQ(sauce.present, c.present) << c.name;
                           EXPECT_EQ(sauce.title, c.title) << c.name;
                           EXPECT_EQ(sauce.author, c.author) << c.name;
                           EXPECT_EQ(sauce.group, c.group) << c.name;
                           EXPECT_EQ(sauce.date, c.present ? "20250101" : "") << c.name;
                       }
                       EXPECT_FALSE(drive.ReadSauce(TextOf("NOSUCH.ANS")).present);
                       EXPECT_FALSE(drive.ReadSauce(TextOf("FOLDER.ANS")).present);
                   },
                   {first});
}

TEST(DriveSauce, IsReadFromTheLast128BytesOfAFileInAFolder) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    for (const SauceCase& c : SauceCases()) folder.Write(c.name, c.bytes);
    folder.AddFolder("FOLDER.ANS");
    // A FIFO in a file's place is not waited on.
    folder.AddFifo("PIPE.ANS");
    std::vector<SauceCase> cases = SauceCases();
    cases.push_back({"PIPE.ANS", "", false, "", "", ""});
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

}  // namespace
