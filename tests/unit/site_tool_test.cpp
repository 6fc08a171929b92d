// tessarin-render --site as a user runs it: a site made from a small tree
// (a year folder, a pack with a DIZ, SAUCE records and a sub-folder, loose
// files, hostile names and fields) whose every page passes the page checks
// and whose every link and picture is there; the second run over the same
// tree, and over a changed one; an interrupted run; and the bad inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"
#include "tests/unit/render_support.h"
#include "tests/unit/site_support.h"

namespace {

namespace fs = std::filesystem;
using render_test::Launch;
using render_test::Picture;
using render_test::ReadBytes;
using render_test::ReadPicture;
using render_test::RunRender;
using render_test::RunResult;

std::string Demo(const std::string& name) { return ReadBytes(TESSARIN_SOURCE_DIR "/demo/" + name); }

std::string Padded(const std::string& text, std::size_t size) {
    return (text + std::string(size, ' ')).substr(0, size);
}

// The file with a SAUCE record of these fields at its end.
std::string WithSauce(const std::string& art, const std::string& title, const std::string& author,
                      const std::string& group) {
    std::string record = "SAUCE00" + Padded(title, 35) + Padded(author, 20) + Padded(group, 20) + "19960514";
    record += std::string(128 - record.size(), '\0');
    return art + "\x1a" + record;
}

// Every file below root, by its path below it, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path());
    return files;
}

// Checks every page of the site (site_support.h) and that each of its
// links, and each file a View link hands the viewer, is a file of the site;
// returns the number of pages.
std::size_t CheckEveryPage(const std::map<std::string, std::string>& site) {
    std::size_t pages = 0;
    for (const auto& [path, bytes] : site) {
        if (path.size() < 5 || path.substr(path.size() - 5) != ".html" || path.rfind("viewer/", 0) == 0)
            continue;
        ++pages;
        site_test::PageCheck check = site_test::CheckPage(bytes);
        EXPECT_TRUE(check.problems.empty()) << path << ": " << check.problems;
        for (const std::string& link : check.links) {
            EXPECT_EQ(site.count(site_test::ResolveLink(path, link)), 1u) << path << " links to " << link;
            std::string viewed = site_test::ViewerFile(path, link);
            if (!viewed.empty()) {
                EXPECT_EQ(site.count(viewed), 1u) << path << " views " << link;
            }
        }
    }
    return pages;
}

class SiteToolTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_ / name; }

    void MakePack(const std::string& name, const std::string& logoTitle) {
        using zip_test::DeflatedEntry;
        folder_.Write(
            name,
            zip_test::WriteZip({
                DeflatedEntry("LOGO.ANS", WithSauce(Demo("LOGO.ANS"), logoTitle, "  RaD Man ", "ACiD")),
                DeflatedEntry("FILE_ID.DIZ", "\x1b[1;36mACiD\x1b[0m pack of May\r\n"),
                DeflatedEntry("SUB/COLORS.ANS", WithSauce(Demo("COLORS.ANS"), "Colours", "rad man", "")),
            }));
    }

    // The test tree: in/1996 with a pack and loose files, hostile names.
    void MakeTree() {
        folder_.AddFolder("in");
        folder_.AddFolder("in/1996");
        MakePack("in/1996/ACID-0596.ZIP", "<script>alert('t')</script>");
        folder_.Write("in/1996/TALL.ANS", Demo("TALL.ANS"));
        folder_.Write("in/\"><img src=x onerror=alert(1)>.ans",
                      WithSauce(Demo("LOGO.ANS"), "\"><img src=x onerror=alert(2)>", "javascript:alert(3)",
                                "<b>group</b>"));
        folder_.Write("in/\xb0\xb1\xb2\x01.ans", Demo("COLORS.ANS"));
        folder_.Write("in/index.html", Demo("LOGO.ANS"));
    }

    RunResult Site(const std::vector<std::string>& inputs, const Launch& launch = {}) {
        std::vector<std::string> arguments{"--site", Path("site"), "--jobs", "2"};
        for (const std::string& input : inputs) arguments.push_back(Path(input));
        return RunRender(arguments, launch);
    }

    ScratchFolder folder_{ScratchFolder::StayOutside};
};

TEST_F(SiteToolTest, MakesASiteWhoseEveryPageLinksOnlyToItsOwnFiles) {
    MakeTree();
    RunResult run = Site({"in"});
    ASSERT_EQ(run.exitCode, 0) << run.both();
    std::map<std::string, std::string> site = Snapshot(Path("site"));
    std::size_t pages = CheckEveryPage(site);
    // Top, 1996, the pack, 7 pictures, the artists' and groups' indexes and
    // 2 pages each, search.
    EXPECT_EQ(pages, 17u);

    // The input named index.html has a folder of its own beside the top page.
    EXPECT_EQ(site.count("art/~index.html/index.html"), 1u);
    // The art's copy has no extension: no server serves it as a page.
    EXPECT_EQ(site.at("art/~index.html/~art"), Demo("LOGO.ANS"));
    // The pack's copy is the pack; a picture's copy is its art.
    EXPECT_EQ(site.at("art/1996/ACID-0596/~pack/ACID-0596.ZIP"), ReadBytes(Path("in/1996/ACID-0596.ZIP")));
    EXPECT_EQ(site.at("art/1996/TALL.ANS/~art"), Demo("TALL.ANS"));
    Picture thumbnail;
    ASSERT_TRUE(ReadPicture(Path("site/art/1996/ACID-0596/SUB/COLORS.ANS/~small.png"), thumbnail));
    EXPECT_EQ(thumbnail.width, 80);
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("site/art/1996/ACID-0596/SUB/COLORS.ANS/~normal.png"), picture));
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, thumbnail.height * 4);

    // The pack's card: its first picture and its DIZ's text. The two
    // spellings of one author are one artist.
    const std::string& folder = site.at("art/1996/index.html");
    EXPECT_NE(folder.find("ACID-0596/LOGO.ANS/~small.png"), std::string::npos) << folder;
    EXPECT_NE(folder.find("<p class=\"description\">ACiD pack of May</p>"), std::string::npos) << folder;
    EXPECT_EQ(site_test::CountOf(site.at("artists/index.html"), "<li>"), 2u);
    EXPECT_NE(site.at("artists/index.html").find(">RaD Man</a> (2)"), std::string::npos);
    EXPECT_NE(site.at("search-index.json").find("\"javascript:alert(3)\""), std::string::npos);
}

TEST_F(SiteToolTest, ASecondRunRendersOnlyWhatChangedAndRemovesWhatWentAway) {
    MakeTree();
    ASSERT_EQ(Site({"in"}).exitCode, 0);
    std::map<std::string, std::string> first = Snapshot(Path("site"));

    RunResult again = Site({"in"});
    ASSERT_EQ(again.exitCode, 0) << again.both();
    EXPECT_NE(again.out.find(" 0 rendered, 0 files written, 0 removed"), std::string::npos) << again.out;
    EXPECT_EQ(Snapshot(Path("site")), first);

    // One pack made again with one entry changed: that entry alone.
    MakePack("in/1996/ACID-0596.ZIP", "Another title");
    fs::remove(Path("in/1996/TALL.ANS"));
    RunResult changed = Site({"in"});
    ASSERT_EQ(changed.exitCode, 0) << changed.both();
    EXPECT_NE(changed.out.find(" 1 rendered,"), std::string::npos) << changed.out;
    // The gone file's page, copy and three pictures.
    EXPECT_NE(changed.out.find(" 5 removed"), std::string::npos) << changed.out;
    std::map<std::string, std::string> now = Snapshot(Path("site"));
    EXPECT_EQ(now.count("art/1996/TALL.ANS/index.html"), 0u);
    EXPECT_FALSE(fs::exists(Path("site/art/1996/TALL.ANS")));
    EXPECT_NE(now.at("art/1996/ACID-0596/LOGO.ANS/index.html").find("Another title"), std::string::npos);
    EXPECT_EQ(now.at("art/1996/ACID-0596/SUB/COLORS.ANS/~normal.png"),
              first.at("art/1996/ACID-0596/SUB/COLORS.ANS/~normal.png"));
}

// A pack inside a pack has a page of its own, as the batch export gives it
// a folder, three packs deep; the fourth is one picture of its bytes.
TEST_F(SiteToolTest, PacksInsideAPackArePacksOfTheirOwn) {
    using zip_test::DeflatedEntry;
    using zip_test::WriteZip;
    std::string deeper = WriteZip({DeflatedEntry("C.ANS", Demo("COLORS.ANS"))});
    std::string deep =
        WriteZip({DeflatedEntry("B.ANS", Demo("TALL.ANS")), DeflatedEntry("DEEPER.ZIP", deeper)});
    // Longer than the program reads: its copy and SAUCE record are still whole.
    std::string big = WithSauce(Demo("TALL.ANS") + std::string(70000, ' '), "Long", "Long Author", "");
    auto inner = [&](const std::string& title) {
        return WriteZip(
            {DeflatedEntry("A.ANS", WithSauce(Demo("LOGO.ANS"), title, "Nest Author", "Nest Group")),
             DeflatedEntry("DEEP.ZIP", deep), DeflatedEntry("BIG.ANS", big)});
    };
    folder_.AddFolder("in");
    auto makeOuter = [&](const std::string& title) {
        folder_.Write("in/OUTER.ZIP", WriteZip({DeflatedEntry("X.ANS", Demo("COLORS.ANS")),
                                                DeflatedEntry("INNER.ZIP", inner(title))}));
    };
    makeOuter("Deep logo");
    RunResult run = Site({"in"});
    ASSERT_EQ(run.exitCode, 0) << run.both();
    std::map<std::string, std::string> site = Snapshot(Path("site"));
    CheckEveryPage(site);

    for (const char* page :
         {"art/OUTER/INNER/index.html", "art/OUTER/INNER/A.ANS/index.html", "art/OUTER/INNER/DEEP/index.html",
          "art/OUTER/INNER/DEEP/B.ANS/index.html", "art/OUTER/INNER/DEEP/DEEPER.ZIP/index.html"})
        EXPECT_EQ(site.count(page), 1u) << page;
    EXPECT_EQ(site.count("art/OUTER/INNER.ZIP/index.html"), 0u);
    EXPECT_EQ(site.count("art/OUTER/INNER/DEEP/DEEPER/index.html"), 0u);
    EXPECT_EQ(site.at("art/OUTER/INNER/A.ANS/~art"),
              WithSauce(Demo("LOGO.ANS"), "Deep logo", "Nest Author", "Nest Group"));
    EXPECT_EQ(site.at("art/OUTER/INNER/DEEP/DEEPER.ZIP/~art"), deeper);
    EXPECT_TRUE(site.at("art/OUTER/INNER/BIG.ANS/~art") == big)
        << site.at("art/OUTER/INNER/BIG.ANS/~art").size();
    EXPECT_NE(site.at("artists/index.html").find(">Long Author</a> (1)"), std::string::npos);
    Picture thumbnail;
    EXPECT_TRUE(ReadPicture(Path("site/art/OUTER/INNER/DEEP/B.ANS/~small.png"), thumbnail));
    // Each inner pack can be had as it is stored, and its outer pack's page
    // has its card.
    EXPECT_EQ(site.at("art/OUTER/INNER/~pack/INNER.ZIP"), inner("Deep logo"));
    EXPECT_EQ(site.at("art/OUTER/INNER/DEEP/~pack/DEEP.ZIP"), deep);
    EXPECT_NE(site.at("art/OUTER/index.html").find("href=\"../../art/OUTER/INNER/index.html\""),
              std::string::npos);
    EXPECT_NE(site.at("art/OUTER/INNER/index.html").find("DEEP/index.html\""), std::string::npos);
    // The search finds it by its packs' names too: its place is one of the
    // index's places, and its folder holds its page and thumbnail.
    const std::string& index = site.at("search-index.json");
    EXPECT_NE(index.find("\"OUTER.ZIP / INNER.ZIP\""), std::string::npos) << index;
    EXPECT_NE(index.find("\"Nest Author\",\"Nest Group\","), std::string::npos) << index;
    EXPECT_NE(index.find(",\"OUTER/INNER/A.ANS\",80,"), std::string::npos) << index;
    EXPECT_NE(site.at("artists/index.html").find(">Nest Author</a> (1)"), std::string::npos);

    RunResult again = Site({"in"});
    ASSERT_EQ(again.exitCode, 0) << again.both();
    EXPECT_NE(again.out.find(" 0 rendered, 0 files written, 0 removed"), std::string::npos) << again.out;
    EXPECT_EQ(Snapshot(Path("site")), site);

    // An unchanged pack is planned from the last run's record and not read:
    // its bytes made garbage in place, its size and time kept, change nothing.
    {
        std::string pack = Path("in/OUTER.ZIP");
        struct stat before {};
        ASSERT_EQ(stat(pack.c_str(), &before), 0);
        std::string bytes = ReadBytes(pack);
        folder_.Write("in/OUTER.ZIP", std::string(bytes.size(), 'x'));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, pack.c_str(), times, 0), 0);
        RunResult unread = Site({"in"});
        EXPECT_EQ(unread.exitCode, 0) << unread.both();
        EXPECT_EQ(Snapshot(Path("site")), site);
        folder_.Write("in/OUTER.ZIP", bytes);
    }

    // An entry of the inner pack changed: that picture alone, and the inner
    // pack's new copy.
    makeOuter("Another logo");
    RunResult changed = Site({"in"});
    ASSERT_EQ(changed.exitCode, 0) << changed.both();
    EXPECT_NE(changed.out.find(" 1 rendered,"), std::string::npos) << changed.out;
    std::map<std::string, std::string> now = Snapshot(Path("site"));
    EXPECT_EQ(now.at("art/OUTER/INNER/~pack/INNER.ZIP"), inner("Another logo"));
    EXPECT_NE(now.at("art/OUTER/INNER/A.ANS/index.html").find("Another logo"), std::string::npos);
}

// With as many packs as workers, each pack of no more than an even share of
// their bytes is walked whole by a worker (here all but BIG.ZIP): the site
// and what is told are those of packs walked by the tool itself (one
// worker), and a second run renders only what changed.
TEST_F(SiteToolTest, PacksWalkedByWorkersMakeTheSameSite) {
    folder_.AddFolder("in");
    MakePack("in/A.ZIP", "First");
    MakePack("in/B.ZIP", "Second");
    MakePack("in/C.ZIP", "Third");
    zip_test::ZipEntry cut = zip_test::DeflatedEntry("CUT.ANS", std::string(20000, '\xdb'));
    cut.method = zip_test::Stored;
    std::string zip = zip_test::WriteZip({zip_test::DeflatedEntry("FIRST.ANS", Demo("LOGO.ANS")), cut});
    folder_.Write("in/BROKEN.ZIP", zip.substr(0, zip.size() - 5000));
    folder_.Write("in/LOOSE.ANS", Demo("COLORS.ANS"));
    zip_test::ZipEntry big =
        zip_test::DeflatedEntry("BIG.ANS", Demo("TALL.ANS") + std::string(100000, '\xb0'));
    big.method = zip_test::Stored;
    folder_.Write("in/BIG.ZIP", zip_test::WriteZip({big}));
    auto site = [&](const std::string& out, const char* jobs) {
        return RunRender({"--site", Path(out), "--jobs", jobs, Path("in")});
    };
    auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            all.push_back(text.substr(start, end - start));
        std::sort(all.begin(), all.end());
        return all;
    };
    RunResult here = site("one", "1");
    RunResult workers = site("four", "4");
    EXPECT_EQ(here.exitCode, 1) << here.both();
    EXPECT_EQ(workers.exitCode, 1) << workers.both();
    EXPECT_EQ(lines(workers.err), lines(here.err));
    EXPECT_NE(workers.err.find("BROKEN.ZIP: CUT.ANS: the entry cannot be decoded"), std::string::npos)
        << workers.err;
    std::map<std::string, std::string> made = Snapshot(Path("four"));
    EXPECT_EQ(made, Snapshot(Path("one")));
    CheckEveryPage(made);

    MakePack("in/B.ZIP", "Changed");
    RunResult again = site("four", "4");
    EXPECT_NE(again.out.find(" 1 rendered,"), std::string::npos) << again.out;
    std::map<std::string, std::string> now = Snapshot(Path("four"));
    EXPECT_NE(now.at("art/B/LOGO.ANS/index.html").find("Changed"), std::string::npos);
    EXPECT_EQ(now.at("art/A/LOGO.ANS/~normal.png"), made.at("art/A/LOGO.ANS/~normal.png"));
    EXPECT_EQ(now.at("art/B/SUB/COLORS.ANS/~piece.png"), made.at("art/B/SUB/COLORS.ANS/~piece.png"));
}

TEST_F(SiteToolTest, AnInterruptedRunLeavesThePreviousSiteAsItWas) {
    MakeTree();
    ASSERT_EQ(Site({"in"}).exitCode, 0);
    std::map<std::string, std::string> before = Snapshot(Path("site"));
    std::string tall = Demo("TALL.ANS");
    folder_.AddFolder("in/many");
    for (int i = 0; i < 1500; ++i) folder_.Write("in/many/" + std::to_string(i) + ".ans", tall);
    for (int signal : {SIGINT, SIGTERM}) {
        Launch launch;
        launch.whileRunning = [&](pid_t pid) {
            std::error_code error;
            if (!fs::exists(Path("site/~staging/art/many/10.ans/~normal.png"), error)) return false;
            kill(-pid, signal);
            return true;
        };
        RunResult run = Site({"in"}, launch);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, 128 + signal) << run.both();
        EXPECT_EQ(Snapshot(Path("site")), before);
        EXPECT_FALSE(fs::exists(Path("site/~staging")));
    }
}

TEST_F(SiteToolTest, BadInputsAreToldAndNothingIsLost) {
    // An empty folder: a front page with nothing on it.
    folder_.AddFolder("empty");
    RunResult empty = Site({"empty"});
    EXPECT_EQ(empty.exitCode, 0) << empty.both();
    EXPECT_NE(ReadBytes(Path("site/index.html")).find("Nothing here yet."), std::string::npos);
    fs::remove_all(Path("site"));

    // A pack that cannot be read: its page says so, the rest is built.
    folder_.AddFolder("in");
    zip_test::ZipEntry cut = zip_test::DeflatedEntry("CUT.ANS", std::string(20000, '\xdb'));
    cut.method = zip_test::Stored;  // so that the cut falls inside its bytes
    std::string zip = zip_test::WriteZip({zip_test::DeflatedEntry("FIRST.ANS", Demo("LOGO.ANS")), cut});
    folder_.Write("in/BROKEN.ZIP", zip.substr(0, zip.size() - 5000));
    folder_.Write("in/GOOD.ANS", Demo("LOGO.ANS"));
    RunResult broken = Site({"in"});
    EXPECT_EQ(broken.exitCode, 1) << broken.both();
    EXPECT_NE(ReadBytes(Path("site/art/BROKEN/index.html")).find("cannot be read"), std::string::npos);
    EXPECT_TRUE(fs::exists(Path("site/art/GOOD.ANS/~normal.png")));
    // The entry that cannot be decoded has a page without a picture, a
    // download or a View.
    EXPECT_NE(ReadBytes(Path("site/art/BROKEN/CUT.ANS/index.html")).find("No picture: "), std::string::npos);
    CheckEveryPage(Snapshot(Path("site")));
    fs::remove_all(Path("site"));

    // Two inputs for one page, and a site inside its input: refused before
    // anything is written.
    folder_.AddFolder("a");
    folder_.AddFolder("b");
    folder_.Write("a/X.ANS", Demo("LOGO.ANS"));
    folder_.Write("b/X.ANS", Demo("COLORS.ANS"));
    RunResult twice = Site({"a", "b"});
    EXPECT_EQ(twice.exitCode, 2) << twice.both();
    EXPECT_NE(twice.err.find("X.ANS"), std::string::npos) << twice.err;
    EXPECT_FALSE(fs::exists(Path("site")));
    RunResult inside = RunRender({"--site", Path("in/site"), Path("in")});
    EXPECT_EQ(inside.exitCode, 2) << inside.both();
    EXPECT_FALSE(fs::exists(Path("in/site")));

    // A file the site did not write, where a new page goes, stays as it is.
    ASSERT_EQ(Site({"a"}).exitCode, 0);
    folder_.AddFolder("site/art/NEW.ANS");
    folder_.Write("site/art/NEW.ANS/index.html", "mine");
    folder_.Write("a/NEW.ANS", Demo("COLORS.ANS"));
    RunResult kept = Site({"a"});
    EXPECT_EQ(kept.exitCode, 1) << kept.both();
    EXPECT_EQ(ReadBytes(Path("site/art/NEW.ANS/index.html")), "mine");
    EXPECT_TRUE(fs::exists(Path("site/art/NEW.ANS/~normal.png")));
    fs::remove_all(Path("site"));

    // A folder of other files is not taken for a site.
    folder_.AddFolder("site");
    folder_.Write("site/notes.txt", "mine");
    RunResult foreign = Site({"a"});
    EXPECT_EQ(foreign.exitCode, 1) << foreign.both();
    EXPECT_EQ(Snapshot(Path("site")).size(), 1u);
}

// What the site tells a person shows names as data, and one run says one
// summary line.
TEST_F(SiteToolTest, ItsLinesShowNamesAsDataAndOneSummary) {
    folder_.AddFolder("in");
    const std::string hostile = "\x1b]0;owned\x07\x1b[31mred.ans";
    ASSERT_EQ(mkfifo(Path("in/" + hostile).c_str(), 0644), 0);
    folder_.Write("in/LOGO.ANS", Demo("LOGO.ANS"));
    RunResult run = Site({"in"});
    EXPECT_EQ(run.exitCode, 0) << run.both();
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\\x1B]0;owned\\x07\\x1B[31mred.ans: not a regular file (a FIFO), skipped"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_EQ(run.out.rfind("site ", 0), 0u) << run.out;
}

}  // namespace
