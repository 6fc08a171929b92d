// Files that change under the program between the moment it looks at them
// and the moment it opens them. The headless machine runs the real program
// on its virtual clock, and the change is made by a scripted action at a
// fixed virtual time, so each case is deterministic: after FileExists (or the
// selector's listing) and before LoadFileBuffer opens the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "hosts/headless/headless_host.h"
#include "program/shell/program.h"
#include "program/viewer/file_buffer.h"
#include "tests/support/program_piece.h"
#include "tests/unit/robustness_support.h"

namespace {

using robustness::Folder;

// Works inside the folder while it lives.
class InFolder {
public:
    explicit InFolder(const Folder& folder) {
        if (getcwd(previous_, sizeof previous_) == nullptr) ADD_FAILURE() << "getcwd";
        if (chdir(folder.path().c_str()) != 0) ADD_FAILURE() << "chdir";
    }
    ~InFolder() {
        if (chdir(previous_) != 0) ADD_FAILURE() << "chdir back";
    }

private:
    char previous_[4096];
};

int CountPixels(const Machine& m, std::uint8_t index) {
    static std::uint8_t shown[200][320];
    ScanOut(m, shown);
    int count = 0;
    for (auto& line : shown)
        for (std::uint8_t p : line) count += p == index;
    return count;
}

// The intro caption's first frame waits 1 ms: the file is looked at before
// that (FileExists at start-up) and loaded after the caption has risen.
constexpr double DuringTheCaptionMs = 1;

TEST(RobustnessFileChanges, FileRemovedAfterTheCheckEndsWithError2) {
    Folder folder;
    folder.Write("GONE.ANS", "\x1b[31mgone\r\n");
    InFolder inside(folder);
    HeadlessHost host;
    host.CaptureAt(DuringTheCaptionMs, [&](const Machine&) { unlink((folder / "GONE.ANS").c_str()); });
    int code = RunPiece(host, ProgramMain, {"GONE.ANS"});
    EXPECT_EQ(code, 2);
    EXPECT_NE(host.console().find("Runtime error 002 at "), std::string::npos) << host.console();
    EXPECT_TRUE(host.exitScreen().empty()) << "no exit screen on the error path";
}

TEST(RobustnessFileChanges, FileShrunkAfterTheCheckShowsWhatIsLeft) {
    Folder folder;
    folder.Write("SHRINK.ANS", std::string(50000, '\xDB'));
    InFolder inside(folder);
    HeadlessHost host;
    host.CaptureAt(DuringTheCaptionMs, [&](const Machine&) { truncate((folder / "SHRINK.ANS").c_str(), 5); });
    host.PressAt(4000, "Esc");
    int code = RunPiece(host, ProgramMain, {"SHRINK.ANS"});
    EXPECT_EQ(code, 0) << host.console();
    EXPECT_EQ(FileBuffer.EndOffset, 6);
    EXPECT_FALSE(host.exitScreen().empty());
}

// The selector lists the file, the file goes, the user opens it: the view's
// load fails with "file not found" (error 2), as the program defines.
TEST(RobustnessFileChanges, FileDeletedAfterTheListingEndsWithError2) {
    Folder folder;
    folder.Write("LISTED.ANS", "listed");
    InFolder inside(folder);
    HeadlessHost host;
    host.CaptureAt(2000, [&](const Machine&) { unlink((folder / "LISTED.ANS").c_str()); });
    host.PressAt(3000, "Space");
    int code = RunPiece(host, ProgramMain, {});
    EXPECT_EQ(code, 2);
    EXPECT_NE(host.console().find("Runtime error 002 at "), std::string::npos) << host.console();
}

// Space on the only file, whose name is long and not UTF-8: the whole name
// reaches the open and the view shows the file's 400 bright yellow blocks.
TEST(RobustnessFileChanges, SelectorOpensALongNonUtf8Name) {
    Folder folder;
    folder.Write(std::string(180, 'N') + "\xFF\xFE.ANS", "\x1b[1;33m" + std::string(400, '\xDB') + "\r\n");
    InFolder inside(folder);
    HeadlessHost host;
    int yellow = -1;
    host.PressAt(3000, "Space");
    host.CaptureAt(5500, [&](const Machine& m) { yellow = CountPixels(m, 14); });
    host.PressAt(8000, "Esc");
    host.PressAt(14000, "Esc");
    int code = RunPiece(host, ProgramMain, {});
    EXPECT_EQ(code, 0) << host.console();
    EXPECT_EQ(yellow, 400 * 16);
}

}  // namespace
