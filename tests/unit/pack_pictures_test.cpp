// Where the export of a pack puts each entry's picture: below OUTDIR/PACK,
// whatever the entry's path inside the pack says, and never two pictures in
// one place. Every pack is written by the test.
#include "hosts/render/pack_pictures.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using zip_test::WriteZip;
using zip_test::ZipEntry;

// An entry with three bytes of data; the tests here vary just the name and the Unix mode, whose
// type bits mark folders and links.
ZipEntry Entry(const std::string& name, std::uint32_t unixMode = 0) {
    ZipEntry entry;
    entry.name = name;
    entry.data = "art";
    entry.unixMode = unixMode;
    return entry;
}

// Writes the pack to an anonymous file in memory and plans its pictures. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value; hence the separate return on
// null. The plan is read after ClosePack, so it must not depend on the open pack.
std::vector<PackPicture> PlanOf(const std::vector<ZipEntry>& entries) {
    std::string zip = WriteZip(entries);
    int fd = memfd_create("pack", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, zip.data(), zip.size()), static_cast<ssize_t>(zip.size()));
    PackArchive* pack = OpenPack(fd);
    EXPECT_NE(pack, nullptr);
    if (pack == nullptr) return {};
    std::vector<PackPicture> plan = PlanPackPictures(*pack);
    ClosePack(pack);
    return plan;
}

std::vector<std::string> Outputs(const std::vector<PackPicture>& plan) {
    std::vector<std::string> outputs;
    for (const PackPicture& picture : plan) outputs.push_back(picture.output);
    return outputs;
}

// Hidden entries are passed over as the selector passes over them: the
// last part of the name starts with ".".
TEST(PackPictures, EachListedEntryInArchiveOrderAtItsPathInThePack) {
    // Five of the eight entries drop out: the folder, the link and three whose last part starts
    // with a dot. .SUB/THREE.ANS stays, since the dot is on its folder.
    std::vector<PackPicture> plan =
        PlanOf({Entry("ONE.ANS"), Entry("SUB/", S_IFDIR | 0755), Entry("SUB/TWO.ANS"),
                Entry("LINK.ANS", S_IFLNK | 0777), Entry("SUB/DEEP/.HIDDEN"), Entry(".DS_Store"),
                Entry("__MACOSX/._ONE.ANS"), Entry(".SUB/THREE.ANS")});
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].entry, "ONE.ANS");
    EXPECT_EQ(plan[1].entry, "SUB/TWO.ANS");
    EXPECT_EQ(plan[2].entry, ".SUB/THREE.ANS");
    EXPECT_EQ(Outputs(plan),
              (std::vector<std::string>{"ONE.ANS.png", "SUB/TWO.ANS.png", ".SUB/THREE.ANS.png"}));
}

// The order matters: the tests below look up results by position, and an earlier name keeps its
// place while a later one that collides has to move.
const std::vector<std::string> HostileNames = {"../../ESCAPE.ANS",
                                               "ESCAPE.ANS",
                                               "..\\..\\..\\ESCAPE.ANS",
                                               "/etc/EVIL",
                                               "//etc//EVIL",
                                               "C:\\DOS\\X.ANS",
                                               "c:/DOS/X.ANS",
                                               "SUB//./X.ANS",
                                               "./SUB/X.ANS",
                                               "",
                                               "NUL\0../../X",
                                               std::string(300, 'L'),
                                               std::string(300, 'L'),
                                               std::string(300, 'F') + "/X.ANS",
                                               "DUP.ANS",
                                               "DUP.ANS",
                                               "DUP.ANS",
                                               "DUP.ANS.png",
                                               "A",
                                               "A.png/B",
                                               "C.png/D",
                                               "C",
                                               "SUB/X.ANS/Y"};

// Every planned path stays below the pack's folder, has no empty, "." or
// ".." part and no part over 255 bytes, ends in ".png", is planned once, and
// is no folder that another picture needs.
TEST(PackPictures, HostileNamesStayBelowThePacksFolderAndApart) {
    std::vector<ZipEntry> entries;
    for (const std::string& name : HostileNames) entries.push_back(Entry(name));
    std::vector<PackPicture> plan = PlanOf(entries);
    // No name is refused, not even the empty one, so picture i belongs to name i.
    ASSERT_EQ(plan.size(), HostileNames.size());
    std::set<std::string> files, folders;
    for (const PackPicture& picture : plan) {
        const std::string& path = picture.output;
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        EXPECT_NE(path[0], '/');
        EXPECT_EQ(path.find('\\'), std::string::npos);
        EXPECT_EQ(path.compare(path.size() - 4, 4, ".png"), 0);
        std::string above;
        std::size_t start = 0;
        for (;;) {
            std::size_t slash = path.find('/', start);
            std::string part =
                path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            EXPECT_FALSE(part.empty() || part == "." || part == "..");
            EXPECT_LE(part.size(), 255u);
            if (slash == std::string::npos) break;
            // Gathers each folder the path runs through: "a/b/c.png" adds "a" and then "a/b",
            // while the last part is left out as the picture itself.
            above += part;
            folders.insert(above);
            above += "/";
            start = slash + 1;
        }
        EXPECT_TRUE(files.insert(path).second) << "planned twice";
        // Resolves the path as text only, without touching the disk, and then tests that the
        // result still begins with the pack's folder.
        fs::path placed = (fs::path("/OUT/PACK") / path).lexically_normal();
        EXPECT_EQ(placed.string().rfind("/OUT/PACK/", 0), 0u);
    }
    // Waits until all paths are gathered, because a picture may clash with a folder that a later
    // entry needs.
    for (const std::string& folder : folders) EXPECT_EQ(files.count(folder), 0u) << folder << " is a picture";

    std::vector<std::string> outputs = Outputs(plan);
    EXPECT_EQ(outputs[0], "ESCAPE.ANS.png");
    // The number goes between the entry's name and ".png", and counts from 2 for the second
    // picture wanting the same path.
    EXPECT_EQ(outputs[1], "ESCAPE.ANS~2.png");
    EXPECT_EQ(outputs[3], "etc/EVIL.png");
    EXPECT_EQ(outputs[5], "DOS/X.ANS.png");
    EXPECT_EQ(outputs[7], "SUB/X.ANS.png");
    EXPECT_EQ(outputs[2], "ESCAPE.ANS~3.png");
    EXPECT_EQ(outputs[11], std::string(251, 'L') + ".png");
    EXPECT_EQ(outputs[12], std::string(249, 'L') + "~2.png");
    EXPECT_EQ(outputs[13], std::string(255, 'F') + "/X.ANS.png");
    EXPECT_EQ(outputs[16], "DUP.ANS~3.png");
    // The extension is added even to a name that already has it, which keeps this entry apart from
    // the first DUP.ANS, planned as DUP.ANS.png.
    EXPECT_EQ(outputs[17], "DUP.ANS.png.png");
    EXPECT_EQ(outputs[18], "A.png");
    EXPECT_EQ(outputs[19], "A.png~/B.png") << "the folder moves aside for the picture planned before";
    EXPECT_EQ(outputs[20], "C.png/D.png");
    EXPECT_EQ(outputs[21], "C~2.png") << "the picture moves aside for the folder planned before";
}

// Written out as planned, the pictures are all there, each its own file,
// and nothing lies outside the pack's folder.
TEST(PackPictures, WrittenAsPlannedNoPictureTakesAnothersPlace) {
    std::vector<ZipEntry> entries;
    for (const std::string& name : HostileNames) entries.push_back(Entry(name));
    std::vector<PackPicture> plan = PlanOf(entries);
    ScratchFolder out(ScratchFolder::StayOutside);
    fs::create_directory(fs::path(out.path()) / "PACK");
    for (std::size_t i = 0; i < plan.size(); ++i) {
        fs::path file = fs::path(out.path()) / "PACK" / plan[i].output;
        fs::create_directories(file.parent_path());
        // Checked before writing, since opening the stream would silently replace an earlier
        // picture and hide the clash.
        ASSERT_FALSE(fs::exists(file)) << plan[i].output;
        std::ofstream(file) << i;
    }
    std::size_t found = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out.path())) {
        if (!entry.is_regular_file()) continue;
        ++found;
        EXPECT_EQ(entry.path().string().rfind(out.path() + "/PACK/", 0), 0u) << entry.path();
    }
    // Folders were skipped in the count, so equality means that each planned picture left one file
    // of its own.
    EXPECT_EQ(found, plan.size());
}

// Leading folders and only the last extension go, so ice.tar.gz keeps ".tar". Names unfit for a
// folder, such as ".." or one with a backslash, become "pack", and a long name is cut to 255
// bytes.
TEST(PackPictures, ThePacksFolderIsItsNameWithoutTheExtension) {
    EXPECT_EQ(PackFolderName("/art/ACID-0796.ZIP"), "ACID-0796");
    EXPECT_EQ(PackFolderName("packs/ice.tar.gz"), "ice.tar");
    EXPECT_EQ(PackFolderName("NOEXT"), "NOEXT");
    EXPECT_EQ(PackFolderName(".."), "pack");
    EXPECT_EQ(PackFolderName("back\\slash.zip"), "pack");
    EXPECT_EQ(PackFolderName(std::string(300, 'P') + ".zip"), std::string(255, 'P'));
}

}  // namespace
