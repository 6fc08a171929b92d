// The program over a served current directory, run as the hosts run it:
// the first argument served (a pack or a folder), then the program itself.
// Every pack is written by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "platform/current_directory.h"
#include "platform/pc.h"
#include "program/selector/directory_scan.h"
#include "program/shell/program.h"
#include "program/viewer/file_buffer.h"
#include "program/viewer/view_file.h"
#include "program/viewer/view_mode.h"
#include "selector_test_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using zip_test::WriteZip;
using zip_test::ZipEntry;

// A fresh folder, not made current: the program reaches it by the served
// argument. Write gives the file's path.
struct Folder : ScratchFolder {
    Folder() : ScratchFolder(StayOutside) {}
    std::string Write(const std::string& name, const std::string& bytes) const {
        ScratchFolder::Write(name, bytes);
        return *this / name;
    }
};

// Every file below a folder with its bytes, to see that nothing was written.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
}

using zip_test::DeflatedEntry;

// Art whose picture shows which file it is: colours, shades and a few rows.
std::string Art(int seed) {
    std::string art;
    for (int row = 0; row < 12; ++row) {
        art += "\x1b[" + std::to_string(30 + (seed + row) % 8) + ";" +
               std::to_string(40 + (seed * 3 + row) % 8) + "m";
        for (int c = 0; c < 70; ++c)
            art.push_back(static_cast<char>("\xB0\xB1\xB2\xDB#o."[(c + seed + row) % 7]));
        art += "\r\n";
    }
    return art;
}

const std::string CodePage437Name = "\x82\xB1.ANS";                // é▒.ANS, stored without the flag
const std::string CodePage437AsUtf8 = "\xC3\xA9\xE2\x96\x92.ANS";  // what the DOS layer lists
const std::string Utf8Name = "caf\xC3\xA9\xE2\x95\x94.ANS";        // café╔.ANS, with the flag
const std::string Utf8NameGlyphs = "caf\x82\xC9.ANS";

// The pack of the selector tests: entries in archive order, one in a
// sub-folder, a code page 437 name and a UTF-8 one, with a folder entry, a
// hidden entry and a link among them that the listing leaves out.
std::string SelectorPack() {
    ZipEntry folder = DeflatedEntry("SUB/", "");
    folder.method = zip_test::Stored;
    ZipEntry link = DeflatedEntry("LINK.ANS", "ONE.ANS");
    link.method = zip_test::Stored;
    link.unixMode = S_IFLNK | 0777;
    return WriteZip({DeflatedEntry("ZULU.ANS", Art(1)), folder, DeflatedEntry("SUB/DEEP.ANS", Art(2)),
                     DeflatedEntry(".HIDDEN", Art(3)), DeflatedEntry(CodePage437Name, Art(4)), link,
                     DeflatedEntry(Utf8Name, Art(5), zip_test::Utf8NameFlag),
                     DeflatedEntry("ALPHA.ANS", Art(6))});
}

const std::vector<std::string> SelectorPackListing = {"ZULU.ANS", "SUB/DEEP.ANS", CodePage437AsUtf8, Utf8Name,
                                                      "ALPHA.ANS"};

// The view as it stands when its fade-in is complete, where the run ends:
// the display, the whole virtual screen and the palette, the bytes loaded
// and the record of the view.
struct ViewPicture {
    bool taken = false;
    std::string viewMode;
    std::string loaded;
    std::vector<std::uint8_t> shot;  // the 320 x 200 display as RGB
    std::vector<std::uint8_t> planes;
    std::vector<std::uint8_t> dac;
    std::string openedName;  // the file the record of the view names

    void Take(const Machine& m) {
        static std::uint8_t rgb[200][320][3];
        ScanOutRgb(m, rgb);
        shot.assign(&rgb[0][0][0], &rgb[0][0][0] + sizeof rgb);
        planes.assign(&m.vga.planes[0][0], &m.vga.planes[0][0] + sizeof m.vga.planes);
        dac.assign(&m.vga.dac[0][0], &m.vga.dac[0][0] + sizeof m.vga.dac);
        viewMode.assign(ViewMode.chars, ViewMode.length);
        for (std::uint32_t offset = 1; offset < FileBuffer.EndOffset; ++offset)
            loaded.push_back(static_cast<char>(ReadBufferByte(static_cast<std::uint16_t>(offset))));
        openedName.assign(m.view.fileName.chars, m.view.fileName.length);
        taken = true;
    }
};

// The program as every host runs it: the first argument served, then the
// program, which sees the arguments after a served one. The run ends when a
// view is shown, unless the test goes on past it.
struct ServedRun {
    HeadlessHost host;
    ViewPicture picture;
    std::vector<std::string> names;  // NameTable once the selector has scanned
    bool endAtView = true;

    int Run(const std::vector<std::string>& arguments) {
        int code = host.Run(arguments, {.endAtView = endAtView});
        if (host.outcome().result.endedAtView) picture.Take(host.machine());
        return code;
    }
    const RunOutcome& served() const { return host.outcome(); }
    // Keeps the name table as the selector shows it at ms.
    void KeepNamesAt(double ms) {
        host.CaptureAt(ms, [this](const Machine&) {
            names.clear();
            for (std::uint16_t k = 1; k <= NameCount; ++k)
                names.emplace_back(NameTable[k].chars, NameTable[k].length);
        });
    }
};

// The selector is faded in by 3 s (1.5 s of banner, 64 frames of fade).
constexpr double SelectorShownMs = 3500;

TEST(PackSelector, ListsTheRegularEntriesInArchiveOrderWithTheirGlyphs) {
    Folder folder;
    std::string pack = folder.Write("ART.ZIP", SelectorPack());
    ServedRun run;
    run.KeepNamesAt(SelectorShownMs);
    int stars = -1;
    run.host.CaptureAt(SelectorShownMs + 10, [&](const Machine& m) {
        stars = 0;
        selector_test::ExpectPictureWithStars(
            m, {"ZULU.ANS", "SUB/DEEP.ANS", "\x82\xB1.ANS", Utf8NameGlyphs, "ALPHA.ANS"}, 0, 0, stars);
    });
    run.host.PressAt(SelectorShownMs + 500, "Esc");
    EXPECT_EQ(run.Run({pack}), 0);
    EXPECT_TRUE(run.served().served);
    EXPECT_EQ(run.served().problem, "");
    EXPECT_EQ(run.names, SelectorPackListing);
    EXPECT_GE(stars, 0) << "the selector screen was seen";
    EXPECT_NE(run.host.console().find("TESSARIN can be used from the command line"), std::string::npos)
        << "the program saw no argument and showed its banner";
}

// Space (normal view) and Enter (small view) on an entry show exactly what
// viewing the same bytes as a plain file shows, from the selector and from
// the command line.
TEST(PackSelector, ViewingAnEntryShowsWhatThePlainFileShows) {
    Folder folder;
    std::string pack = folder.Write("ART.ZIP", SelectorPack());
    Folder plain;
    plain.Write("PLAIN.ANS", Art(5));
    for (const char* key : {"Space", "Enter"}) {
        SCOPED_TRACE(key);
        ServedRun fromPack;
        // The UTF-8 name is the fourth entry listed: three steps down.
        for (int step = 0; step < 3; ++step) fromPack.host.PressAt(SelectorShownMs + 200 * step, "Down");
        fromPack.host.PressAt(SelectorShownMs + 800, key);
        fromPack.host.PressAt(30000, "Esc");
        EXPECT_EQ(fromPack.Run({pack}), 0);

        ServedRun fromFolder;  // the same path through the selector, over a folder
        fromFolder.host.PressAt(SelectorShownMs + 800, key);
        fromFolder.host.PressAt(30000, "Esc");
        EXPECT_EQ(fromFolder.Run({plain.path()}), 0);

        ServedRun fromCommandLine;
        std::vector<std::string> arguments = {plain.path(), "PLAIN.ANS"};
        if (std::string(key) == "Enter") arguments.push_back("small");
        EXPECT_EQ(fromCommandLine.Run(arguments), 0);

        ASSERT_TRUE(fromPack.picture.taken && fromFolder.picture.taken && fromCommandLine.picture.taken);
        EXPECT_EQ(fromPack.picture.viewMode, std::string(key) == "Space" ? "normal" : "small");
        EXPECT_EQ(fromPack.picture.loaded, Art(5));
        EXPECT_TRUE(fromPack.picture.shot == fromFolder.picture.shot) << "the display differs";
        EXPECT_TRUE(fromPack.picture.planes == fromFolder.picture.planes) << "the virtual screen differs";
        EXPECT_TRUE(fromPack.picture.dac == fromFolder.picture.dac) << "the palette differs";
        EXPECT_TRUE(fromPack.picture.shot == fromCommandLine.picture.shot) << "the display differs";
        EXPECT_TRUE(fromPack.picture.dac == fromCommandLine.picture.dac) << "the palette differs";
        // The entry's name, for the window's title.
        EXPECT_EQ(fromPack.picture.openedName, Utf8Name);
    }
}

struct CommandLineCase {
    const char* what;
    std::vector<std::string> arguments;  // after the pack
    int exitCode;
    std::string console;  // a piece of what the console shows before the view, or instead of it
    std::string loaded;   // the bytes viewed, when a view is shown
    const char* viewMode;
};

std::string InnerPack() { return WriteZip({DeflatedEntry("DEEP.ANS", "deep")}); }

std::string CommandLinePack() {
    ZipEntry encrypted = DeflatedEntry("SECRET.ANS", std::string(64, 'S'), zip_test::EncryptedFlag);
    encrypted.method = zip_test::Stored;
    ZipEntry imploded = DeflatedEntry("OLD.ANS", "not really imploded");
    imploded.method = zip_test::Imploded;
    ZipEntry folder = DeflatedEntry("SUB/", "");
    folder.method = zip_test::Stored;
    ZipEntry link = DeflatedEntry("LINK.ANS", "ONE.ANS");
    link.method = zip_test::Stored;
    link.unixMode = S_IFLNK | 0777;
    return WriteZip({DeflatedEntry("ONE.ANS", Art(1)), folder, DeflatedEntry("SUB/TWO.ANS", Art(2)),
                     DeflatedEntry(".HIDDEN", Art(3)), encrypted, imploded, link,
                     DeflatedEntry("INNER.ZIP", InnerPack()),
                     DeflatedEntry("../../../../../../etc/passwd", "the pack's own"),
                     DeflatedEntry("/etc/hostname", "also own"), DeflatedEntry("LD-AF1.ANS", Art(7)),
                     DeflatedEntry(Utf8Name, Art(5), zip_test::Utf8NameFlag)});
}

const std::string NotFoundMark = "\xED\xCD\xC4 ";

TEST(PackCommandLine, EachEntryNameGetsItsEnd) {
    const CommandLineCase cases[] = {
        {"an entry", {"ONE.ANS"}, 0, "", Art(1), ""},
        {"an entry in a sub-folder, small", {"SUB/TWO.ANS", "small"}, 0, "", Art(2), "small"},
        {"a hidden entry by its name", {".HIDDEN"}, 0, "", Art(3), ""},
        {"a pack inside the pack", {"INNER.ZIP"}, 0, "", InnerPack(), ""},
        {"a name that climbs out of the pack", {"../../../../../../etc/passwd"}, 0, "", "the pack's own", ""},
        {"an absolute name", {"/etc/hostname"}, 0, "", "also own", ""},
        {"a name in small letters", {"ld-af1.ans"}, 0, "", Art(7), ""},
        {"in other letters, with \\ between folders", {"sub\\Two.ans"}, 0, "", Art(2), ""},
        {"in the glyphs the selector shows", {"CAF\x82\xC9.ANS", "small"}, 0, "", Art(5), "small"},
        {"a name the pack lacks", {"NONE.ANS"}, 1, NotFoundMark + "NONE.ANS not found!", "", nullptr},
        {"a folder entry", {"SUB/"}, 1, NotFoundMark + "SUB/ not found!", "", nullptr},
        {"a link entry", {"LINK.ANS"}, 1, NotFoundMark + "LINK.ANS not found!", "", nullptr},
        {"the entry's name alone", {"TWO.ANS"}, 1, NotFoundMark + "TWO.ANS not found!", "", nullptr},
        {"an encrypted entry", {"SECRET.ANS"}, 30, "Runtime error 030 at LoadFileBuffer/read.", "", nullptr},
        {"an entry of an old method",
         {"OLD.ANS"},
         30,
         "Runtime error 030 at LoadFileBuffer/read.",
         "",
         nullptr},
    };
    Folder folder;
    std::string pack = folder.Write("CASES.ZIP", CommandLinePack());
    for (const CommandLineCase& c : cases) {
        ServedRun run;
        std::vector<std::string> arguments = {pack};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(run.Run(arguments), c.exitCode) << c.what << ": " << run.host.console();
        EXPECT_NE(run.host.console().find(c.console), std::string::npos)
            << c.what << ": " << run.host.console();
        EXPECT_EQ(run.picture.taken, c.viewMode != nullptr) << c.what;
        if (c.viewMode == nullptr) continue;
        EXPECT_EQ(run.picture.loaded, c.loaded) << c.what;
        EXPECT_EQ(run.picture.viewMode, c.viewMode) << c.what;
    }
}

// The scan's table holds 685 names, of which the grid shows 125.
TEST(PackSelector, APackOfTenThousandEntriesListsAsTheScanCapSays) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 10000; ++i) {
        ZipEntry entry;
        entry.name = std::string("F").append(std::to_string(10000 + i)).append(".ANS");
        entries.push_back(entry);
    }
    Folder folder;
    std::string pack = folder.Write("MANY.ZIP", WriteZip(entries));
    ServedRun run;
    std::string last;
    run.host.CaptureAt(SelectorShownMs,
                       [&](const Machine&) { last.assign(NameTable[685].chars, NameTable[685].length); });
    run.KeepNamesAt(SelectorShownMs);
    run.host.PressAt(SelectorShownMs + 500, "Esc");
    EXPECT_EQ(run.Run({pack}), 0);
    EXPECT_EQ(last, "F10684.ANS") << "the table's last room holds the 685th entry";
    ASSERT_EQ(run.names.size(), 125u);
    EXPECT_EQ(run.names.back(), "F10124.ANS");
}

// A pack cut short inside its second entry: both headers are listed, the
// line says where the listing stopped, and the cut entry fails to read.
TEST(PackSelector, ADamagedPackShowsWhatCameBeforeAndSaysWhy) {
    std::string zip = WriteZip({DeflatedEntry("ONE.ANS", Art(1)), DeflatedEntry("TWO.ANS", Art(2))});
    Folder folder;
    std::string cut = folder.Write("CUT.ZIP", zip.substr(0, zip.size() / 2));
    ServedRun run;
    run.KeepNamesAt(SelectorShownMs);
    run.host.PressAt(SelectorShownMs + 500, "Esc");
    EXPECT_EQ(run.Run({cut}), 0);
    EXPECT_TRUE(run.served().served);
    EXPECT_EQ(run.names, (std::vector<std::string>{"ONE.ANS", "TWO.ANS"}));
    EXPECT_EQ(run.served().problem.rfind(cut + ": the pack cannot be read past entry 2: ", 0), 0u)
        << run.served().problem;
    ServedRun first;
    EXPECT_EQ(first.Run({cut, "ONE.ANS"}), 0);
    EXPECT_EQ(first.picture.loaded, Art(1));
    ServedRun second;
    EXPECT_EQ(second.Run({cut, "TWO.ANS"}), 30);
    EXPECT_NE(second.host.console().find("Runtime error 030 at LoadFileBuffer/read."), std::string::npos);
}

// tessarin FOLDER works as the program started inside FOLDER: its files are
// listed and open by name there, and the process's own folder is left alone.
TEST(FolderArgument, ServesTheFolderAsTheCurrentDirectory) {
    Folder folder;
    folder.Write("IN.ANS", Art(7));
    folder.Write("OTHER.ANS", Art(8));
    folder.AddFolder("SUB");
    ScratchFolder here;  // the process's own folder meanwhile
    here.Write("IN.ANS", "the wrong file");

    ServedRun selector;
    selector.KeepNamesAt(SelectorShownMs);
    selector.host.PressAt(SelectorShownMs + 500, "Esc");
    EXPECT_EQ(selector.Run({folder.path()}), 0);
    EXPECT_TRUE(selector.served().served);
    std::sort(selector.names.begin(), selector.names.end());
    EXPECT_EQ(selector.names, (std::vector<std::string>{"IN.ANS", "OTHER.ANS"}));

    ServedRun view;
    EXPECT_EQ(view.Run({folder.path(), "IN.ANS", "small"}), 0);
    EXPECT_EQ(view.picture.loaded, Art(7));
    EXPECT_EQ(view.picture.viewMode, "small");
    EXPECT_EQ(fs::current_path().string(), here.path());
}

// A first argument that is a plain file, or nothing that exists, is the
// program's own: it is not served and stays the first argument.
TEST(FolderArgument, OtherArgumentsAreLeftToTheProgram) {
    Folder folder;
    std::string art = folder.Write("ART.ANS", Art(9));
    ServedRun file;
    EXPECT_EQ(file.Run({art}), 0);
    EXPECT_FALSE(file.served().served);
    EXPECT_EQ(file.picture.loaded, Art(9));
    ServedRun missing;
    EXPECT_EQ(missing.Run({folder / "NONE"}), 1);
    EXPECT_FALSE(missing.served().served);
    EXPECT_NE(missing.host.console().find("NONE not found!"), std::string::npos);
}

// Selector sessions, views and failures over a pack and a folder leave
// every file where they were, unchanged, and add none.
TEST(PackSelector, NothingIsWrittenToDisk) {
    Folder folder;
    std::string pack = folder.Write("ART.ZIP", SelectorPack());
    folder.Write("CASES.ZIP", CommandLinePack());
    folder.Write("PLAIN.ANS", Art(1));
    ScratchFolder here;  // the process's own folder meanwhile
    std::map<std::string, std::string> before = Contents(folder.path());

    ServedRun session;
    session.endAtView = false;
    for (double at : {SelectorShownMs, 12000.0, 20000.0}) {
        session.host.PressAt(at, "Down");
        session.host.PressAt(at + 300, "Space");
        session.host.PressAt(at + 5000, "Esc");  // the view's end
    }
    session.host.PressAt(40000, "Esc");
    EXPECT_EQ(session.Run({pack}), 0);
    ServedRun failing;
    EXPECT_EQ(failing.Run({folder / "CASES.ZIP", "SECRET.ANS"}), 30);
    ServedRun overFolder;
    overFolder.endAtView = false;
    overFolder.host.PressAt(SelectorShownMs, "Space");
    overFolder.host.PressAt(SelectorShownMs + 5000, "Esc");
    overFolder.host.PressAt(30000, "Esc");
    EXPECT_EQ(overFolder.Run({folder.path()}), 0);

    EXPECT_EQ(Contents(folder.path()), before);
    EXPECT_TRUE(Contents(here.path()).empty());
}

}  // namespace
