// tessarin-render's batch form as a user runs it: folders of fixtures, the
// pictures compared with the single form's, the terminal's progress line,
// interruption, and the inputs that must not crash, hang or lose anything.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using render_test::Launch;
using render_test::Picture;
using render_test::ReadBytes;
using render_test::ReadPicture;
using render_test::RunRender;
using render_test::RunResult;
using render_test::SampleAndDemoFiles;

// Two bytes, ESC and the opening bracket, so parameters and a final letter follow directly: Esc +
// "1;32m" sets colours, Esc + "s" saves the cursor.
const std::string Esc = "\x1b[";

// The files below OUTDIR (relative paths), hidden ones included.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // With the error_code overloads a missing folder gives the end iterator instead of an
    // exception, so the result is then an empty set. Links to folders are not descended into, and
    // since is_directory() follows a link they are not listed either.
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        if (!it->is_directory()) names.insert(fs::relative(it->path(), folder).string());
    return names;
}

// GoogleTest makes a new fixture object for each test, so the names "art" and "out" can recur from
// test to test. Within one test the folder is shared, which is why loops that render repeatedly
// remove "out" themselves.
class RenderBatchTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_ / name; }
    std::string Fixture(const std::string& name, const std::string& bytes) {
        folder_.Write(name, bytes);
        return Path(name);
    }
    // The single form's PNG of input, read as bytes.
    std::string SingleFormPng(const std::string& input, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments{input, Path("single.png")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        RunResult run = RunRender(arguments);
        // EXPECT and not ASSERT, since ASSERT can only return from a function without a value;
        // after a failure the caller still gets whatever bytes were read.
        EXPECT_EQ(run.exitCode, 0) << input << ": " << run.both();
        std::string bytes = ReadBytes(Path("single.png"));
        // Every call writes the same name, so the picture is removed once read; a later run that
        // wrote nothing would otherwise be answered with the previous picture.
        fs::remove(Path("single.png"));
        return bytes;
    }

    // Whether a batch picture is the single form's, byte for byte. On this
    // kind of machine ISA-L's deflate has been seen to choose other, equally
    // valid matches for the same rows in about one fresh process in several
    // thousand under load (a program calling nothing but ISA-L shows it):
    // the pixels are the same, the bytes not. Bytes that differ while the
    // pixels and palette agree are therefore rendered once more both ways;
    // a second difference, or any in the pixels, fails.
    ::testing::AssertionResult SameAsSingleForm(const std::string& batch, const std::string& single,
                                                const std::function<std::string()>& batchAgain,
                                                const std::function<std::string()>& singleAgain) {
        // The usual way out. The two callbacks, which start further renders, are called only when
        // the bytes differ and the decoded pictures agree.
        if (batch == single) return ::testing::AssertionSuccess();
        Picture fromBatch;
        Picture fromSingle;
        // ReadPicture takes a path, so the bytes go back to disk. These names stay clear of
        // single.png, which SingleFormPng writes and removes when singleAgain runs.
        WriteBytes(Path("batch-check.png"), batch);
        WriteBytes(Path("single-check.png"), single);
        bool readable = ReadPicture(Path("batch-check.png"), fromBatch) &&
                        ReadPicture(Path("single-check.png"), fromSingle);
        // Equal pixels alone prove too little: 12 equal values may be 2 by 6 or 3 by 4, and equal
        // palette indices may stand for different colours. A picture that cannot be decoded counts
        // as different too.
        if (!readable || fromBatch.pixels != fromSingle.pixels || fromBatch.width != fromSingle.width ||
            !SamePalette(fromBatch, fromSingle))
            return ::testing::AssertionFailure() << "the pictures differ";
        // Compares the two new renders with each other, not with the bytes passed in.
        if (batchAgain() == singleAgain()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the same pixels, other bytes, twice";
    }

    ScratchFolder folder_{ScratchFolder::StayOutside};

private:
    static bool SamePalette(const Picture& a, const Picture& b) {
        // Sizes first, so that the loop's index is valid in both palettes.
        if (a.palette.size() != b.palette.size()) return false;
        for (std::size_t i = 0; i < a.palette.size(); ++i)
            if (a.palette[i].red != b.palette[i].red || a.palette[i].green != b.palette[i].green ||
                a.palette[i].blue != b.palette[i].blue)
                return false;
        return true;
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before ReadPicture opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

// One batch run renders all the files, then each picture is held against a single-form run of its
// own, first with default options and then with the view's options. Pictures are found by file
// name alone, so the sample files need distinct names.
TEST_F(RenderBatchTest, EveryPictureIsTheSingleFormsByteForByte) {
    std::vector<fs::path> files = SampleAndDemoFiles();
    ASSERT_FALSE(files.empty());
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{}, {"small", "--crop", "--scale", "2", "--aspect"}}) {
        std::vector<std::string> batch{"-o", Path("out")};
        batch.insert(batch.end(), extra.begin(), extra.end());
        for (const fs::path& file : files) batch.push_back(file.string());
        RunResult run = RunRender(batch);
        ASSERT_EQ(run.exitCode, 0) << run.both();
        EXPECT_EQ(run.err, "");
        // rfind with position 0 is a test for a prefix: the text must start the output, and the
        // elapsed time after "in " is left open. The other tests check their summaries the same
        // way.
        EXPECT_EQ(run.out.rfind("rendered " + std::to_string(files.size()) + ", failed 0, skipped 0 in ", 0),
                  0u)
            << run.out;
        for (const fs::path& file : files) {
            auto batchAgain = [&] {
                // The retry goes to a folder of its own and renders this one file, leaving the
                // pictures in "out" for the files still to be compared.
                std::vector<std::string> one{"-o", Path("again")};
                one.insert(one.end(), extra.begin(), extra.end());
                one.push_back(file.string());
                RunRender(one);
                std::string bytes = ReadBytes(Path("again/" + file.filename().string() + ".png"));
                fs::remove_all(Path("again"));
                return bytes;
            };
            EXPECT_TRUE(SameAsSingleForm(ReadBytes(Path("out/" + file.filename().string() + ".png")),
                                         SingleFormPng(file.string(), extra), batchAgain,
                                         [&] { return SingleFormPng(file.string(), extra); }))
                << file;
        }
        // The second round uses the same names; a picture left from the first could hide one that
        // was not made.
        fs::remove_all(Path("out"));
    }
}

// One worker renders A and then B; B's picture must be B's alone, for
// pairs of files that leave very different state behind, in both views.
TEST_F(RenderBatchTest, AWorkerCarriesNothingFromOneFileToTheNext) {
    std::string shades;  // 64 shade colours, then a cursor saved mid-page
    // Each pair of 8 foregrounds and 8 backgrounds comes once, odd steps in bold, with the shade
    // character cycling through three codes. Step 13 gives "35;41;1m" and character 177.
    for (int i = 0; i < 64; ++i)
        shades += Esc + std::to_string(30 + i % 8) + ";" + std::to_string(40 + i / 8) +
                  (i % 2 ? ";1m" : "m") + static_cast<char>(176 + i % 3);
    // Ends with a saved cursor at row 20, column 40, and with bold magenta on green never reset,
    // so there is position and colour to leak into the next file.
    shades += Esc + "20;40H" + Esc + "s" + Esc + "1;35;42mX";
    const std::map<std::string, std::string> files = {
        {"tall", ReadBytes(TESSARIN_SOURCE_DIR "/demo/TALL.ANS")},
        {"shades", shades},
        {"cut", Esc + "1;33;44mHALF" + Esc + "3"},  // ends inside a sequence
        {"plain", "plain text\r\nand a second line"},
    };
    for (const auto& [name, bytes] : files) Fixture(name, bytes);
    for (const char* mode : {"normal", "small"}) {
        // The reference pictures come from separate single-form runs, made once per mode before
        // any pair is rendered.
        std::map<std::string, std::string> alone;
        for (const auto& [name, bytes] : files) alone[name] = SingleFormPng(Path(name), {mode});
        // Four files give 12 ordered pairs, and two modes make 24 batches. Both orders matter,
        // since what leaks depends on which file came first.
        for (const auto& [first, firstBytes] : files) {
            for (const auto& [second, secondBytes] : files) {
                if (first == second) continue;
                fs::remove_all(Path("pair"));
                fs::create_directories(Path("pair"));
                // The prefixes put the first file ahead of the second by name, and also show up in
                // the picture names, hence "2-" when the result is read.
                fs::copy_file(Path(first), Path("pair/1-" + first));
                fs::copy_file(Path(second), Path("pair/2-" + second));
                // Used for the first render and for the retry alike. The retry must repeat the
                // whole pair: rendering the second file alone would drop the very state under
                // test. "out" is cleared first so that the bytes returned are from this run.
                auto renderPair = [&] {
                    fs::remove_all(Path("out"));
                    // One job keeps both files in the same worker; with two, each might get a
                    // worker of its own and nothing could carry over.
                    RunResult run = RunRender({"-o", Path("out"), "--jobs", "1", mode, Path("pair")});
                    EXPECT_EQ(run.exitCode, 0) << run.both();
                    return ReadBytes(Path("out/2-" + second + ".png"));
                };
                EXPECT_TRUE(SameAsSingleForm(renderPair(), alone[second], renderPair,
                                             [&] { return SingleFormPng(Path(second), {mode}); }))
                    << mode << ": " << first << " then " << second;
                fs::remove_all(Path("out"));
            }
        }
    }
}

TEST_F(RenderBatchTest, FoldersAreWalkedIntoTheSameTree) {
    folder_.AddFolder("art");
    folder_.AddFolder("art/sub");
    folder_.AddFolder("art/.hidden");
    Fixture("art/one.ans", "1");
    Fixture("art/sub/two.ans", "2");
    // The name is 227 bytes long and 231 with ".png" added, within the 255 that Linux file systems
    // usually allow for one name.
    Fixture("art/sub/with blanks and a very long name " + std::string(190, 'x') + ".ans", "3");
    Fixture("art/.hidden/no.ans", "4");
    Fixture("art/.dot.ans", "5");
    // The suffix is appended and never swapped, so this becomes NOTES.png.png; the content is
    // plain text, whatever the name says.
    Fixture("art/sub/NOTES.png", "not a picture but an input");
    folder_.AddLink("sub", "art/linked-folder");
    folder_.AddLink("one.ans", "art/linked-file.ans");
    Fixture("direct.ans", "6");
    RunResult run = RunRender({"-o", Path("out"), Path("art"), Path("direct.ans")});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.err, "");
    // Paths are relative to the folder given, so "art" itself does not appear. Dot files and dot
    // folders are passed over, a link to a folder is not followed, and a link to a file is
    // rendered under the link's name.
    std::set<std::string> expected = {
        "one.ans.png",
        "sub/two.ans.png",
        "sub/with blanks and a very long name " + std::string(190, 'x') + ".ans.png",
        "sub/NOTES.png.png",
        "linked-file.ans.png",
        "direct.ans.png",
    };
    EXPECT_EQ(FilesBelow(Path("out")), expected);
    for (const std::string& name : expected) {
        Picture picture;
        EXPECT_TRUE(ReadPicture(Path("out/" + name), picture)) << name;
    }
    // Rendered again, the pictures are replaced; a picture folder inside the
    // input folder is not walked.
    run = RunRender({"-o", Path("art/pictures"), Path("art")});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    // The first of these runs has filled art/pictures with five PNG files. Were that folder
    // walked, this run would count them as inputs and the total would exceed 5.
    run = RunRender({"-o", Path("art/pictures"), Path("art")});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.out.rfind("rendered 5, failed 0, skipped 0 in ", 0), 0u) << run.out;
}

TEST_F(RenderBatchTest, ProgressLineOnlyOnATerminal) {
    folder_.AddFolder("art");
    for (int i = 0; i < 300; ++i)
        Fixture("art/" + std::to_string(i) + ".ans", Esc + "1;32mGREEN " + std::to_string(i));
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so the
    // batch has to recognise it by its type and not open it.
    folder_.AddFifo("art/pipe.ans");

    Launch terminal;
    terminal.terminal = true;
    RunResult shown = RunRender({"-o", Path("out"), "--jobs", "1", Path("art")}, terminal);
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    // Redrawn in place, the count rising to the total, then cleared before
    // the summary; the skipped FIFO is reported on a line of its own.
    const std::string& screen = shown.out;
    // The last progress text on the screen; if it lies before the summary, so do all the earlier
    // ones.
    std::size_t last = screen.rfind(" files  ");
    ASSERT_NE(last, std::string::npos) << screen;
    EXPECT_NE(screen.find("\r0/300 files"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" 0 failed"), std::string::npos) << screen;
    EXPECT_NE(screen.find("/s  "), std::string::npos) << screen;
    EXPECT_NE(screen.find(Path("art/pipe.ans") + ": not a regular file (a FIFO), skipped"), std::string::npos)
        << screen;
    std::size_t summary = screen.find("rendered 300, failed 0, skipped 1 other in ");
    ASSERT_NE(summary, std::string::npos) << screen;
    EXPECT_LT(last, summary);
    // The four bytes just before the summary: carriage return, ESC, the bracket and K, which
    // erases to the end of the line.
    EXPECT_EQ(screen.substr(summary - 4, 4), "\r\x1b[K") << "the progress line is cleared first";

    // On pipes: the summary alone, and the skipped entry.
    RunResult piped = RunRender({"-o", Path("out"), "--jobs", "1", Path("art")});
    // A skipped entry is no failure, so the exit code stays 0. The pictures of the terminal run
    // are already there and are replaced, still counting as 300 rendered.
    EXPECT_EQ(piped.exitCode, 0) << piped.both();
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.rfind("rendered 300, failed 0, skipped 1 other in ", 0), 0u) << piped.out;
    EXPECT_EQ(piped.err,
              "tessarin-render: " + Path("art/pipe.ans") + ": not a regular file (a FIFO), skipped\n");
}

// SIGINT to the process group (Ctrl-C) or SIGTERM to the batch alone, once
// pictures have begun to appear: it stops with 130 or 143, every picture
// left is whole and no temporary is left.
TEST_F(RenderBatchTest, InterruptedBatchLeavesOnlyWholePictures) {
    folder_.AddFolder("art");
    std::string tall = ReadBytes(TESSARIN_SOURCE_DIR "/demo/TALL.ANS");
    // Enough work that the signal arrives while most of it is still to do.
    for (int i = 0; i < 2000; ++i) Fixture("art/" + std::to_string(i) + ".ans", tall);
    struct Case {
        int signal;
        bool toGroup;
        int exitCode;
    };
    // The exit codes follow the shell's convention of 128 plus the signal's number: 128 + 2 for
    // SIGINT, 128 + 15 for SIGTERM.
    for (const Case& c : {Case{SIGINT, true, 130}, Case{SIGTERM, false, 143}}) {
        fs::remove_all(Path("out"));
        Launch launch;
        launch.whileRunning = [&](pid_t pid) {
            std::error_code error;
            // Signals only once something is in the output folder; an earlier signal would stop a
            // batch with nothing to inspect. Returns false until then, and true once the signal is
            // sent.
            if (!fs::is_directory(Path("out"), error) || fs::is_empty(Path("out"), error)) return false;
            // A negative number makes kill address the whole process group, as a terminal does for
            // Ctrl-C; a positive one reaches only the batch's own process.
            kill(c.toGroup ? -pid : pid, c.signal);
            return true;
        };
        RunResult run = RunRender({"-o", Path("out"), "--jobs", "2", Path("art")}, launch);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.both();
        EXPECT_EQ(run.out.rfind("interrupted: rendered ", 0), 0u) << run.out;
        std::set<std::string> left = FilesBelow(Path("out"));
        EXPECT_GT(left.size(), 0u);
        // Between 1 and 1999 pictures shows that the signal struck in mid-batch, neither before
        // the first picture nor after the last.
        EXPECT_LT(left.size(), 2000u);
        for (const std::string& name : left) {
            ASSERT_NE(name[0], '.') << "a temporary is left: " << name;
            Picture picture;
            EXPECT_TRUE(ReadPicture(Path("out/" + name), picture)) << name;
            EXPECT_EQ(picture.height, 800) << name;
        }
    }
}

TEST_F(RenderBatchTest, BadInputsEachGetALineAndTheRestRenders) {
    folder_.AddFolder("art");
    Fixture("art/empty.ans", "");
    Fixture("art/huge.ans", std::string(1000000, '\xDB'));
    Fixture("art/locked.ans", "secret");
    chmod(Path("art/locked.ans").c_str(), 0);
    folder_.AddFifo("art/fifo.ans");
    folder_.AddLink("nowhere.ans", "art/broken.ans");
    folder_.AddLink("loop-b.ans", "art/loop-a.ans");
    folder_.AddLink("loop-a.ans", "art/loop-b.ans");
    folder_.AddFolder("out");
    // A file already where a picture goes that is no picture stays.
    Fixture("art/kept.ans", "K");
    Fixture("out/kept.ans.png", "my notes");
    Launch asNobody;
    // Root reads files whatever their mode, so mode 0 on locked.ans would have no effect; a test
    // run as root therefore starts the batch unprivileged.
    asNobody.unprivileged = geteuid() == 0;
    // The folder belongs to the user running the test, so it is opened to everyone for the
    // unprivileged batch to write its pictures there.
    chmod(Path("out").c_str(), 0777);
    RunResult run = RunRender({"-o", Path("out"), Path("art"), Path("missing.ans")}, asNobody);
    EXPECT_EQ(run.exitCode, 1) << run.both();
    const std::string& err = run.err;
    // The program's prefix and the newline are part of the search, so each message has to be a
    // complete line.
    for (const std::string& line : {
             Path("art/fifo.ans") + ": not a regular file (a FIFO), skipped",
             Path("art/broken.ans") + ": a broken symbolic link, skipped",
             Path("art/loop-a.ans") + ": a symbolic link loop, skipped",
             Path("missing.ans") + ": not found",
             Path("art/kept.ans") + ": will not replace " + Path("out") +
                 "/kept.ans.png: it is not a PNG file",
         })
        EXPECT_NE(err.find("tessarin-render: " + line + "\n"), std::string::npos) << line << "\n" << err;
    if (asNobody.unprivileged) {
        EXPECT_NE(err.find("tessarin-render: " + Path("art/locked.ans") + ": Permission denied\n"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(ReadBytes(Path("out/kept.ans.png")), "my notes");
    EXPECT_EQ(ReadBytes(Path("art/huge.ans")).size(), 1000000u);
    // The empty file is of the rest: no picture, counted with what the plan
    // passed over.
    EXPECT_FALSE(fs::exists(Path("out/empty.ans.png")));
    // The five are the FIFO, the broken link, the two links of the loop and the empty file. The
    // missing, locked and kept inputs are not among them.
    EXPECT_NE(run.out.find(", skipped 5 other in "), std::string::npos) << run.out;
    Picture huge;
    ASSERT_TRUE(ReadPicture(Path("out/huge.ans.png"), huge));
    // Its first 65,534 full blocks fill every page, wrapping past page 4.
    EXPECT_EQ(std::count(huge.pixels.begin(), huge.pixels.end(), 7), 320 * 800);
    EXPECT_NE(run.out.find(", failed "), std::string::npos) << run.out;
}

TEST_F(RenderBatchTest, AFolderOfTenThousandTinyFiles) {
    folder_.AddFolder("art");
    for (int i = 0; i < 10000; ++i) Fixture("art/" + std::to_string(i), "x");
    RunResult run = RunRender({"-o", Path("out"), Path("art")});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.out.rfind("rendered 10000, failed 0, skipped 0 in ", 0), 0u) << run.out;
    std::set<std::string> made = FilesBelow(Path("out"));
    ASSERT_EQ(made.size(), 10000u);
    // All inputs hold the same byte, so one picture can stand for all of them and the rest need
    // only a comparison of bytes.
    const std::string first = ReadBytes(Path("out/0.png"));
    // Bytes 1 to 3 of a PNG's signature. Without this check, ten thousand equally wrong files
    // would pass the loop below.
    ASSERT_EQ(first.substr(1, 3), "PNG");
    for (const std::string& name : made) ASSERT_EQ(ReadBytes(Path("out/" + name)), first) << name;
}

// The command lines that are refused before anything is rendered or made.
TEST_F(RenderBatchTest, RefusedBatchesWriteNothing) {
    folder_.AddFolder("a");
    folder_.AddFolder("b");
    Fixture("a/same.ans", "A");
    Fixture("b/same.ans", "B");
    Fixture("a/self.ans", "S");
    folder_.AddFolder("shared");
    Fixture("shared/x.ans", "X");
    Fixture("shared/x.ans.png", "an input named as another input's picture");
    Fixture("file", "not a folder");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // Exit code 2 is for a command line that contradicts itself or lacks something, 1 for an
    // output folder that cannot be used. In the second case a/self.ans is named directly and found
    // again in the folder, so one file claims one picture twice.
    const Case cases[] = {
        {{"-o", Path("out"), Path("a"), Path("b")},
         2,
         Path("a") + "/same.ans and " + Path("b") + "/same.ans would both be written as " + Path("out") +
             "/same.ans.png"},
        {{"-o", Path("out"), Path("a/self.ans"), Path("a")}, 2, "would both be written as"},
        {{"-o", Path("shared"), Path("shared/x.ans"), Path("shared/x.ans.png")},
         2,
         Path("shared") + "/x.ans.png is an input: its picture would replace it"},
        {{"-o", Path("a"), Path("a")}, 2, "is the output folder itself"},
        {{"-o", Path("file"), Path("a")}, 1, "the output " + Path("file") + " is not a folder"},
        {{"-o", Path("no/such/folder"), Path("a")}, 1, "cannot make the output folder"},
        {{"-o", Path("out")}, 2, "needs at least one INPUT"},
        {{"-o", Path("out"), "--jobs", "0", Path("a")}, 2, "--jobs needs a whole number"},
        {{"-o"}, 2, "-o needs the output folder"},
        {{Path("a/same.ans"), Path("x.png"), "--jobs", "2"}, 2, "--jobs belongs to the batch form"},
    };
    for (const Case& c : cases) {
        RunResult run = RunRender(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.both();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // Checked after each case, and also what lets the cases share the name "out" without
        // clearing it.
        EXPECT_FALSE(fs::exists(Path("out")));
        EXPECT_FALSE(fs::exists(Path("x.png")));
    }
    EXPECT_EQ(ReadBytes(Path("shared/x.ans.png")), "an input named as another input's picture");
    EXPECT_EQ(ReadBytes(Path("file")), "not a folder");
}

// Nothing is written outside OUTDIR: a folder in it that is a symbolic link
// to elsewhere is not followed. An OUTDIR the user cannot write is refused
// at once.
TEST_F(RenderBatchTest, NothingIsWrittenOutsideTheOutputFolder) {
    folder_.AddFolder("art");
    folder_.AddFolder("art/sub");
    Fixture("art/sub/x.ans", "X");
    Fixture("art/y.ans", "Y");
    folder_.AddFolder("elsewhere");
    folder_.AddFolder("out");
    // The batch needs out/sub as a folder for art/sub/x.ans and finds a link in its place. Only
    // that picture fails; y.ans, which goes directly into "out", is still made.
    folder_.AddLink(Path("elsewhere"), "out/sub");
    RunResult run = RunRender({"-o", Path("out"), Path("art")});
    EXPECT_EQ(run.exitCode, 1) << run.both();
    EXPECT_NE(
        run.err.find(Path("art/sub/x.ans") + ": sub in the output folder is a symbolic link or not a folder"),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
    EXPECT_TRUE(fs::exists(Path("out/y.ans.png")));

    // The checks above have already run and count even when the rest is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "the unwritable case needs root to become nobody";
    folder_.AddFolder("locked");
    // Root owns the folder, and 0755 lets others list and enter it but not write.
    chmod(Path("locked").c_str(), 0755);
    Launch asNobody;
    asNobody.unprivileged = true;
    run = RunRender({"-o", Path("locked"), Path("art")}, asNobody);
    EXPECT_EQ(run.exitCode, 1) << run.both();
    EXPECT_NE(run.err.find("cannot write in the output folder " + Path("locked") + ": Permission denied"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(Path("locked")));
}

// A full file system (a small tmpfs): the batch stops with a clear line and
// exit code 1, and every picture there is whole.
TEST_F(RenderBatchTest, AFullDiskStopsTheBatchWithoutPartialPictures) {
    folder_.AddFolder("small");
    // Mounting needs privileges that an ordinary user or a container may lack, hence a skip and
    // not a failure.
    if (mount("tmpfs", Path("small").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included. As a local of the test body
    // it goes before the fixture's folder_ does, so the folder is no longer a mount point when
    // folder_ is destroyed.
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{Path("small")};
    folder_.AddFolder("art");
    std::string tall = ReadBytes(TESSARIN_SOURCE_DIR "/demo/TALL.ANS");
    for (int i = 0; i < 40; ++i) Fixture("art/" + std::to_string(i) + ".ans", tall);
    RunResult run = RunRender({"-o", Path("small/out"), "--jobs", "2", "--scale", "4", Path("art")});
    EXPECT_EQ(run.exitCode, 1) << run.both();
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the batch stops"), std::string::npos) << run.err;
    std::set<std::string> left = FilesBelow(Path("small/out"));
    // No lower bound here: the disk may fill before the first picture is complete, and an empty or
    // missing folder passes.
    EXPECT_LT(left.size(), 40u);
    for (const std::string& name : left) {
        ASSERT_NE(name[0], '.') << "a temporary is left: " << name;
        Picture picture;
        EXPECT_TRUE(ReadPicture(Path("small/out/" + name), picture)) << name;
    }
}

}  // namespace
