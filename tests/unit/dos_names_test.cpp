// Names as DOS matches them: the code page 437 letters and their capitals,
// and the same lookups through a host folder and through a pack holding the
// same files.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/drive.h"
#include "tests/support/program_piece.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

// Every letter with a capital among the 256 glyphs, and that capital.
TEST(DosNames, TheCapitalsAreThePairsOfGlyphsOfOneLetter) {
    std::map<int, int> pairs = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8}};
    for (int c = 'a'; c <= 'z'; ++c) pairs[c] = c - 32;
    for (int code = 0; code < 256; ++code) {
        auto pair = pairs.find(code);
        int expected = pair != pairs.end() ? pair->second : code;
        EXPECT_EQ(Cp437Capital(static_cast<std::uint8_t>(code)), expected) << std::hex << code;
    }
}

struct Lookup {
    const char* what;
    std::string given;
    std::string opens;  // the bytes read, or "" when the open fails with 2
};

const std::string Cafe = "CAF\xC3\xA9.ANS";  // CAFé.ANS

// The files both drives hold, by name and bytes. Where several names match
// one given name the first of them here is the smallest in byte order too:
// a folder picks that one, a pack the first in archive order.
const std::vector<std::pair<std::string, std::string>> Files = {
    {"LD-AF1.ANS", "ld-af1"}, {Cafe, "cafe"},         {"Mixed.Ans", "mixed 1"}, {"mixed.ans", "mixed 2"},
    {"LOGO.ANS", "logo 1"},   {"Logo.ans", "logo 2"}, {"SUB/DEEP.ANS", "deep"}, {"\xCF\x80.ANS", "pi"},
};

const std::vector<Lookup> Lookups = {
    {"exactly", "LD-AF1.ANS", "ld-af1"},
    {"in small letters", "ld-af1.ans", "ld-af1"},
    {"in the code page's bytes the selector shows", "CAF\x82.ANS", "cafe"},
    {"in those bytes, in small letters", "caf\x82.ans", "cafe"},
    {"with the capital glyph", "CAF\x90.ANS", "cafe"},
    {"in UTF-8, in small letters", "caf\xC3\xA9.ans", "cafe"},
    {"in UTF-8 with the capital", "CAF\xC3\x89.ANS", "cafe"},
    {"without its accent", "CAFE.ANS", ""},
    {"an exact match wins", "mixed.ans", "mixed 2"},
    {"an exact match wins, the other", "Mixed.Ans", "mixed 1"},
    {"of several variants, the first", "MIXED.ANS", "mixed 1"},
    {"of several variants, the first, again", "logo.ans", "logo 1"},
    {"with \\ between folders", "sub\\deep.ans", "deep"},
    {"with / between folders", "Sub/Deep.Ans", "deep"},
    {"without its folder", "deep.ans", ""},
    {"the code page's byte of a letter without a capital", "\xE3.ANS", "pi"},
    {"nothing like it", "NONE.ANS", ""},
};

void ExpectLookups(const std::string& first) {
    HeadlessHost host;
    RunPieceServed(host,
                   [&] {
                       ASSERT_NE(CurrentMachine().dos.drive, nullptr) << first;
                       Drive& drive = *CurrentMachine().dos.drive;
                       for (const Lookup& lookup : Lookups) {
                           DriveFile* file = nullptr;
                           std::uint16_t error = drive.Open(TextOf(lookup.given.c_str()), 0, file);
                           if (lookup.opens.empty()) {
                               EXPECT_EQ(error, 2) << lookup.what;
                               continue;
                           }
                           ASSERT_EQ(error, 0) << lookup.what;
                           std::uint8_t buffer[64];
                           std::uint16_t delivered = 0;
                           EXPECT_EQ(file->Read(buffer, sizeof buffer, delivered), 0) << lookup.what;
                           EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), delivered), lookup.opens)
                               << lookup.what;
                           EXPECT_EQ(file->Close(), 0);
                           delete file;
                       }
                   },
                   {first});
}

TEST(DosNames, AHostFolderFindsNamesAsDosDoes) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.AddFolder("SUB");
    for (const auto& [name, bytes] : Files) folder.Write(name, bytes);
    ExpectLookups(folder.path());
}

TEST(DosNames, APackFindsNamesAsDosDoes) {
    std::vector<zip_test::ZipEntry> entries;
    for (const auto& [name, bytes] : Files)
        entries.push_back(zip_test::DeflatedEntry(name, bytes, zip_test::Utf8NameFlag));
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("ART.ZIP", zip_test::WriteZip(entries));
    ExpectLookups(folder / "ART.ZIP");
}

}  // namespace
