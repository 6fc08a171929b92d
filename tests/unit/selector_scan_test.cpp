// The directory scan over real folders: which entries are admitted, in which
// order, names kept whole, and the stop when the table is full.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "program/selector/directory_scan.h"
#include "selector_test_support.h"
#include "tests/support/program_piece.h"

namespace {

using namespace selector_test;

// Runs the scan on a fresh machine and copies the names out inside the piece, while the tables
// still belong to that run. NameTable counts from 1, so the loop runs from 1 to NameCount
// inclusive, and each name is built from its stored length.
std::vector<std::string> ScannedNames() {
    HeadlessHost host;
    std::vector<std::string> names;
    int code = RunPiece(host, [&] {
        ScanDirectory();
        for (int k = 1; k <= NameCount; ++k) names.emplace_back(NameTable[k].chars, NameTable[k].length);
    });
    EXPECT_EQ(code, 0);
    return names;
}

// The host's own listing order of the names given, for comparing orders.
std::vector<std::string> HostOrder(const std::set<std::string>& wanted) {
    // A second listing matches the scan's order only while the folder stays unchanged between the
    // two. A folder that cannot be opened gives an empty list, which fails a comparison with
    // scanned names.
    std::vector<std::string> order;
    DIR* dir = opendir(".");
    if (dir == nullptr) return order;
    while (dirent* entry = readdir(dir))
        if (wanted.count(entry->d_name) != 0) order.emplace_back(entry->d_name);
    closedir(dir);
    return order;
}

TEST(SelectorScan, AdmitsRegularFilesAndLinksToThemOnly) {
    ScratchFolder folder;
    // 36 letters and a four-character extension make 40 bytes.
    const std::string fortyName = std::string(36, 'n') + ".ANS";
    const std::string utf8Name = "caf\xC3\xA9-\xE2\x96\x91.ans";  // café-░.ans
    folder.Write("PLAIN.ANS");
    folder.Write("readonly.txt");
    ASSERT_EQ(chmod("readonly.txt", 0444), 0);
    folder.Write(fortyName);
    folder.Write(utf8Name);
    folder.Write("empty", "");
    folder.AddLink("PLAIN.ANS", "link-to-file");
    folder.AddLink("no-such-target", "broken-link");
    folder.Write(".hidden");
    folder.AddFolder("SUBDIR");
    folder.AddLink("SUBDIR", "link-to-dir");
    folder.AddFifo("pipe");

    std::vector<std::string> names = ScannedNames();
    std::set<std::string> admitted = {"PLAIN.ANS", "readonly.txt", fortyName,
                                      utf8Name,    "empty",        "link-to-file"};
    // The set comparison reports a wrong choice of entries regardless of order; the vector
    // comparison after it also catches a repeated name.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), admitted);
    // The host's order, not sorted; every name whole, however long.
    EXPECT_EQ(names, HostOrder(admitted));
}

TEST(SelectorScan, FolderWithoutOrdinaryFilesGivesNoNames) {
    ScratchFolder folder;
    // The bare folder comes first, then the same folder holding just the rejected kinds.
    EXPECT_TRUE(ScannedNames().empty());
    folder.Write(".only-hidden");
    folder.AddFolder("dir");
    folder.AddFifo("fifo");
    folder.AddLink("dir", "dirlink");
    EXPECT_TRUE(ScannedNames().empty());
}

TEST(SelectorScan, KeepsMoreThanTheGridUntilTheTableIsFull) {
    ScratchFolder folder;
    std::set<std::string> created;
    for (int i = 0; i < 130; ++i) {
        std::string name = "F" + std::to_string(i) + ".ANS";
        folder.Write(name);
        created.insert(name);
    }
    std::vector<std::string> names = ScannedNames();
    ASSERT_EQ(names.size(), 130u);  // the cap at 125 is the screen's
    EXPECT_EQ(names, HostOrder(created));

    for (int i = 130; i < 700; ++i) folder.Write("F" + std::to_string(i) + ".ANS");
    names = ScannedNames();
    // Of 700 files 15 find no room. Which ones depends on the host's listing order, so only the
    // count, the absence of repeats and the existence of each name are checked.
    ASSERT_EQ(names.size(), 685u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 685u);  // no repeats
    for (const std::string& name : names) EXPECT_EQ(access(name.c_str(), F_OK), 0) << name;
}

}  // namespace
