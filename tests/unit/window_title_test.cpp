// The window title's parts: the SAUCE record read from the end of a file,
// and the title made of the file's name and that record.
#include "hosts/sdl/window_title.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_folder.h"

namespace {

// A SAUCE record of 128 bytes: ID, version, title, author, then the rest
// blank, as drawing programs write it.
std::string Sauce(const std::string& title, const std::string& author) {
    std::string record = "SAUCE00";
    record += title + std::string(35 - title.size(), ' ');
    record += author + std::string(20 - author.size(), ' ');
    record += std::string(20, ' ');  // group
    record += "20250101";
    record += std::string(128 - record.size(), '\0');
    return record;
}

TEST(WindowTitle, SauceRecordIsReadFromTheFilesLast128Bytes) {
    ScratchFolder scratch(ScratchFolder::StayOutside);
    const std::string art = "\x1b[1;31mart\r\n\x1a";
    struct Case {
        const char* what;
        std::string bytes;
        bool present;
        std::string title;
        std::string author;
    };
    const Case cases[] = {
        {"title and author", art + Sauce("Night Sky", "the TESSARIN project"), true, "Night Sky",
         "the TESSARIN project"},
        {"code page 437 in the title", art + Sauce("\xb0\xb1\xb2 Shades \x03", "Anon"), true,
         "\u2591\u2592\u2593 Shades \u2665", "Anon"},
        {"a blank author", art + Sauce("Only a title", ""), true, "Only a title", ""},
        {"full fields", art + Sauce(std::string(35, 'T'), std::string(20, 'A')), true, std::string(35, 'T'),
         std::string(20, 'A')},
        {"no record", art, false, "", ""},
        {"the record not at the end", art + Sauce("Moved", "Away") + "x", false, "", ""},
        {"a record alone", Sauce("Bare", "File"), true, "Bare", "File"},
        {"shorter than a record", "SAUCE00", false, "", ""},
        {"an empty file", "", false, "", ""},
    };
    for (const Case& c : cases) {
        scratch.Write("ART.ANS", c.bytes);
        SauceRecord sauce = ReadSauce(AT_FDCWD, scratch / "ART.ANS");
        EXPECT_EQ(sauce.present, c.present) << c.what;
        EXPECT_EQ(sauce.title, c.title) << c.what;
        EXPECT_EQ(sauce.author, c.author) << c.what;
    }
    EXPECT_FALSE(ReadSauce(AT_FDCWD, scratch / "NOSUCH.ANS").present);
    scratch.AddFolder("FOLDER.ANS");
    EXPECT_FALSE(ReadSauce(AT_FDCWD, scratch / "FOLDER.ANS").present);
    // A FIFO in the file's place is not waited on.
    scratch.AddFifo("PIPE.ANS");
    EXPECT_FALSE(ReadSauce(AT_FDCWD, scratch / "PIPE.ANS").present);
}

TEST(WindowTitle, NamesTheFileAndWhatItsRecordSays) {
    const SauceRecord none;
    const SauceRecord both{true, "Night Sky", "the TESSARIN project"};
    const SauceRecord titleOnly{true, "Night Sky", ""};
    const SauceRecord authorOnly{true, "", "Anon"};
    const SauceRecord blank{true, "", ""};
    const std::string plain = "TALL.ANS";
    const std::string path = "../art/TALL.ANS";
    const std::string option = "./--help";
    const std::string utf8 = "caf\xc3\xa9.ans";
    const std::string cp437 = "\x82t\x82.ans";
    struct Case {
        const std::string* name;
        const SauceRecord* sauce;
        std::string title;
    };
    const Case cases[] = {
        {nullptr, &none, "TESSARIN"},
        {nullptr, &both, "TESSARIN"},
        {&plain, &none, "TESSARIN \u2014 TALL.ANS"},
        {&plain, &both, "TESSARIN \u2014 TALL.ANS \u2014 Night Sky by the TESSARIN project"},
        {&plain, &titleOnly, "TESSARIN \u2014 TALL.ANS \u2014 Night Sky"},
        {&plain, &authorOnly, "TESSARIN \u2014 TALL.ANS \u2014 by Anon"},
        {&plain, &blank, "TESSARIN \u2014 TALL.ANS"},
        {&path, &none, "TESSARIN \u2014 TALL.ANS"},
        {&option, &none, "TESSARIN \u2014 --help"},
        {&utf8, &none, "TESSARIN \u2014 caf\u00e9.ans"},
        {&cp437, &none, "TESSARIN \u2014 \u00e9t\u00e9.ans"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTitle(c.name, *c.sauce), c.title) << (c.name ? *c.name : std::string("no file"));
}

}  // namespace
