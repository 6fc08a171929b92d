// Names shown as data: what a terminal would obey becomes visible text.
#include "hosts/text/visible_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"
#include "tests/unit/robustness_support.h"

namespace {

TEST(VisibleName, ControlCharactersBecomeEscapesTheRestPasses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PLAIN.ANS", "PLAIN.ANS"},
        {"caf\xC3\xA9 \xE2\x96\x92.ANS",
         "caf\xC3\xA9 \xE2\x96\x92.ANS"},                       // é ▒: continuation bytes 0x96 0x92
        {"\x1b]0;TITLE\x07", "\\x1B]0;TITLE\\x07"},             // OSC, ended by BEL
        {"\x1b]2;T\x1b\\", "\\x1B]2;T\\x1B\\"},                 // OSC, ended by ST
        {"\x1b[31m\x1b[2J\x1b[H", "\\x1B[31m\\x1B[2J\\x1B[H"},  // CSI
        {"A\rB\bC\nD\tE", "A\\x0DB\\x08C\\x0AD\\x09E"},
        {std::string("N\0L", 3), "N\\x00L"},
        {"\x7F", "\\x7F"},
        {"\x9B"
         "2J\x85",
         "\\x9B2J\\x85"},  // C1 as lone bytes
        {"\xC2\x9B"
         "2J\xC2\x80\xC2\x9F",
         "\\u009B2J\\u0080\\u009F"},               // C1 in UTF-8
        {"\xC2\xA0\xFF\xC3", "\xC2\xA0\xFF\xC3"},  // no control: passes as it is
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(VisibleName(name), shown) << shown;
}

}  // namespace

// The headless runner's line about a damaged pack names the pack as data.
TEST(VisibleName, TheHeadlessRunnerShowsAPacksNameAsData) {
    ScratchFolder folder(ScratchFolder::StayOutside);
    zip_test::ZipEntry cut = zip_test::DeflatedEntry("CUT.ANS", std::string(20000, 'x'));
    cut.method = zip_test::Stored;  // so that the cut falls inside its bytes
    std::string zip = zip_test::WriteZip({zip_test::DeflatedEntry("ONE.ANS", "one"), cut});
    const std::string name = "\x1b]0;OWNED\x07\x1b[2J\r.ZIP";
    folder.Write(name, zip.substr(0, zip.size() - 5000));
    robustness::Launch launch;
    launch.folder = folder.path();
    launch.arguments = robustness::HeadlessPressingEscTwice({"--no-vga"}, {name});
    robustness::Outcome outcome = robustness::RunProgram(launch);
    EXPECT_EQ(outcome.err.rfind(
                  "tessarin-headless: \\x1B]0;OWNED\\x07\\x1B[2J\\x0D.ZIP: the pack cannot be read", 0),
              0u)
        << outcome.err;
    for (char control : {'\x1b', '\x07', '\r'}) EXPECT_EQ(outcome.err.find(control), std::string::npos);
}
