// Packs and folders as a user names them to the real binaries: good ones,
// damaged ones, hostile ones. Every case must end (no hang, no signal) with
// its exit code and its words, under the sanitizers too (the sanitize suite
// runs these binaries built with them). Every pack is written here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/zip_writer.h"
#include "tests/unit/robustness_support.h"

namespace {

using robustness::Binary;
using robustness::Console;
using robustness::Folder;
using robustness::Launch;
using robustness::Outcome;
using robustness::RunProgram;
using zip_test::WriteZip;
using zip_test::ZipEntry;

using robustness::BannerText;
using robustness::ExitScreenMark;
// The leading space lets a case append this to the name as typed: "SUB/" + NotFound gives "SUB/
// not found!".
const std::string NotFound = " not found!";
// The number in this text is also the exit code the encrypted case expects, 30.
const std::string ReadFault = "Runtime error 030 at LoadFileBuffer/read.";

// Sets only name, data and method; the other fields keep ZipEntry's defaults, so a caller that
// needs a Unix mode or a flag sets it on the returned entry.
ZipEntry Entry(const std::string& name, const std::string& data, std::uint16_t method = zip_test::Deflated) {
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    return entry;
}

// The pack shared by most cases, with one entry for each kind the program has to tell apart. Cases
// name these entries on the command line and also cut or damage the returned bytes, so renaming or
// dropping an entry here changes what they test.
std::string ArtPack() {
    ZipEntry folder = Entry("SUB/", "", zip_test::Stored);
    // A link entry's data is its target. ONE.ANS exists in the same pack, so the "not found"
    // expected for LINK.ANS shows that the link is not followed.
    ZipEntry link = Entry("LINK.ANS", "ONE.ANS", zip_test::Stored);
    link.unixMode = S_IFLNK | 0777;
    ZipEntry secret = Entry("SECRET.ANS", std::string(50, 'S'), zip_test::Stored);
    secret.flags = zip_test::EncryptedFlag;
    return WriteZip({Entry("ONE.ANS", "\x1b[1;32mone\r\n"), folder, Entry("SUB/TWO.ANS", "\x1b[31mtwo\r\n"),
                     link, secret, Entry("INNER.ZIP", WriteZip({Entry("DEEP.ANS", "deep")})),
                     Entry("../../OUTSIDE.ANS", "outside"), Entry("/ABSOLUTE.ANS", "absolute")});
}

// One start of the program: prepare fills the scratch folder and gives the arguments that follow
// the Esc presses, the rest is what the run must leave behind.
struct PackCase {
    const char* what;
    // Makes what the arguments name and returns the arguments.
    std::vector<std::string> (*prepare)(const Folder& folder);
    // Set where permissions are the point of the case: root reads past mode bits, so these runs
    // must drop to nobody.
    bool unprivileged;
    int exitCode;
    std::vector<std::string> shown;  // pieces of the console and exit screen, in order
    std::string problem;             // a piece of standard error ("" when it must be empty)
};

const PackCase PackCases[] = {
    {"the selector over a pack",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         return std::vector<std::string>{"ART.ZIP"};
     },
     false,
     0,
     {BannerText, ExitScreenMark},
     ""},
    {"an entry",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         return std::vector<std::string>{"ART.ZIP", "SUB/TWO.ANS", "small"};
     },
     false,
     0,
     {ExitScreenMark},
     ""},
    {"entries named out of the pack, viewed from it",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         f.Write("OUTSIDE.ANS", "a host file that must not be read");
         return std::vector<std::string>{"ART.ZIP", "../../OUTSIDE.ANS"};
     },
     false,
     0,
     {ExitScreenMark},
     ""},
    {"a pack cut short",
     [](const Folder& f) {
         std::string pack = ArtPack();
         // A zip's central directory and end record come last, so the first third has lost both,
         // and the listing can only come from the entries that are still there.
         f.Write("CUT.ZIP", pack.substr(0, pack.size() / 3));
         return std::vector<std::string>{"CUT.ZIP"};
     },
     false,
     0,
     {BannerText, ExitScreenMark},
     "CUT.ZIP: the pack cannot be read past entry "},
    {"a damaged central directory",
     [](const Folder& f) {
         std::string pack = ArtPack();
         // Breaks the signature of the first central header and nothing else. The local headers
         // stay whole, which is why the expected message speaks of entries listed from them.
         pack[zip_test::CentralDirectoryOffset(pack)] = 'X';
         f.Write("BROKEN.ZIP", pack);
         return std::vector<std::string>{"BROKEN.ZIP"};
     },
     false,
     0,
     {BannerText, ExitScreenMark},
     "BROKEN.ZIP: the central directory cannot be read (Damaged Zip archive): entries listed from the local "
     "headers: "},
    {"a file named .ZIP that is no pack",
     [](const Folder& f) {
         // The content decides, not the extension: no banner is expected, only the exit screen
         // that follows a view of the text.
         f.Write("FAKE.ZIP", "\x1b[1;35mnot a pack at all\r\n");
         return std::vector<std::string>{"FAKE.ZIP"};
     },
     false,
     0,
     {ExitScreenMark},
     ""},
    {"a pack inside the pack",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         return std::vector<std::string>{"ART.ZIP", "INNER.ZIP"};
     },
     false,
     0,
     {ExitScreenMark},
     ""},
    {"a link entry",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         return std::vector<std::string>{"ART.ZIP", "LINK.ANS"};
     },
     false,
     1,
     {"LINK.ANS" + NotFound},
     ""},
    {"a folder entry",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         return std::vector<std::string>{"ART.ZIP", "SUB/"};
     },
     false,
     1,
     {"SUB/" + NotFound},
     ""},
    {"an encrypted entry",
     [](const Folder& f) {
         f.Write("ART.ZIP", ArtPack());
         return std::vector<std::string>{"ART.ZIP", "SECRET.ANS"};
     },
     false,
     30,
     {ReadFault},
     ""},
    {"an empty pack",
     [](const Folder& f) {
         // A pack without entries still opens the selector, hence the banner and exit code 0.
         f.Write("EMPTY.ZIP", WriteZip({}));
         return std::vector<std::string>{"EMPTY.ZIP"};
     },
     false,
     0,
     {BannerText, ExitScreenMark},
     ""},
    {"an entry of 2 GiB",
     [](const Folder& f) {
         f.Write("BOMB.ZIP", WriteZip({zip_test::ZeroBomb("BOMB.ANS", 2048)}));
         return std::vector<std::string>{"BOMB.ZIP", "BOMB.ANS"};
     },
     false,
     0,
     {ExitScreenMark},
     ""},
    {"a pack that cannot be read",
     [](const Folder& f) {
         f.Write("LOCKED.ZIP", ArtPack());
         chmod((f / "LOCKED.ZIP").c_str(), 0);
         return std::vector<std::string>{"LOCKED.ZIP"};
     },
     true,
     1,
     {"LOCKED.ZIP" + NotFound},
     ""},
    {"a folder",
     [](const Folder& f) {
         mkdir((f / "ART").c_str(), 0755);
         f.Write("ART/IN.ANS", "\x1b[33min\r\n");
         return std::vector<std::string>{"ART"};
     },
     false,
     0,
     {BannerText, ExitScreenMark},
     ""},
    {"a file in a folder",
     [](const Folder& f) {
         mkdir((f / "ART").c_str(), 0755);
         f.Write("ART/IN.ANS", "\x1b[33min\r\n");
         return std::vector<std::string>{"ART", "IN.ANS"};
     },
     false,
     0,
     {ExitScreenMark},
     ""},
    {"a folder that cannot be listed",
     [](const Folder& f) {
         // Mode 0311 leaves others only the search bit: nobody can enter the folder but not list
         // it. The selector must still start and end normally.
         mkdir((f / "ART").c_str(), 0311);
         f.Write("ART/IN.ANS", "\x1b[33min\r\n");
         return std::vector<std::string>{"ART"};
     },
     true,
     0,
     {BannerText, ExitScreenMark},
     ""},
    {"a file in a folder that cannot be listed",
     [](const Folder& f) {
         // Opening a known name needs only the search bit on its folder, so IN.ANS can be viewed
         // although a listing would fail.
         mkdir((f / "ART").c_str(), 0311);
         f.Write("ART/IN.ANS", "\x1b[33min\r\n");
         return std::vector<std::string>{"ART", "IN.ANS"};
     },
     true,
     0,
     {ExitScreenMark},
     ""},
};

// Runs without extra options; the two presses leave a view and then the selector behind it, so
// both kinds of case can end by themselves.
std::vector<std::string> Headless(const std::vector<std::string>& arguments) {
    return robustness::HeadlessPressingEscTwice({}, arguments);
}

TEST(RobustnessPacks, EveryPackOrFolderGetsItsDefinedEnd) {
    for (const PackCase& c : PackCases) {
        Folder folder;
        std::vector<std::string> arguments = c.prepare(folder);
        // RunProgram drops to nobody only when started as root. Otherwise the run would keep the
        // owner's rights and test something else, so the case fails here instead of passing by
        // accident.
        if (c.unprivileged && geteuid() != 0) {
            ADD_FAILURE() << c.what << ": needs root to run as nobody";
            continue;
        }
        Outcome outcome =
            RunProgram({Headless(arguments), folder.path(), Console::Pipe, c.unprivileged, 60000});
        // Leaves the whole test, not just this case. A failed chdir or exec still counts as
        // started and shows up below as exit code 200 or 202.
        ASSERT_TRUE(outcome.started) << c.what;
        EXPECT_FALSE(outcome.hung) << c.what << ": no end within the time limit";
        EXPECT_EQ(outcome.signal, 0) << c.what << ": ended by signal " << outcome.signal << "\n"
                                     << outcome.err;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << "\n" << outcome.out << outcome.err;
        // Each search starts from the previous match, so the order in shown matters: the banner
        // has to be printed before the exit screen. After a miss the loop stops, as npos would
        // make every later piece fail too.
        std::size_t at = 0;
        for (const std::string& piece : c.shown) {
            at = outcome.out.find(piece, at);
            EXPECT_NE(at, std::string::npos) << c.what << ": no " << piece << " in\n" << outcome.out;
            if (at == std::string::npos) break;
        }
        // Sanitizers report on standard error by default, so demanding silence here also catches a
        // report that leaves the exit code unchanged.
        if (c.problem.empty()) {
            EXPECT_EQ(outcome.err, "") << c.what;
        } else {
            EXPECT_NE(outcome.err.find("tessarin-headless: " + c.problem), std::string::npos)
                << c.what << ": " << outcome.err;
        }
    }
}

// The window program serves its first argument the same way before it
// looks for a display.
TEST(RobustnessPacks, TheWindowProgramServesAPackToo) {
    // The window program is an optional build, so its absence skips the test.
    if (!robustness::fs::exists(Binary("tessarin"))) GTEST_SKIP() << "no window program built";
    Folder folder;
    std::string pack = ArtPack();
    folder.Write("CUT.ZIP", pack.substr(0, pack.size() / 3));
    // RunProgram removes the display variables, so the run ends at the missing display with exit
    // code 0. A signal would leave exitCode at -1 and fail that check as well.
    Outcome outcome =
        RunProgram({{Binary("tessarin").string(), "CUT.ZIP"}, folder.path(), Console::Pipe, false, 30000});
    ASSERT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("FATAL:VGA not found!"), std::string::npos) << outcome.out;
    // The pack's message on standard error proves the pack was opened, although the program never
    // got as far as showing it.
    EXPECT_NE(outcome.err.find("tessarin: CUT.ZIP: the pack cannot be read past entry "), std::string::npos)
        << outcome.err;
}

}  // namespace
