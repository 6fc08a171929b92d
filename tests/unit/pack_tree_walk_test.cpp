// The walk of a pack tree as its consumers see it: one step for each entry
// the selector lists, each pack entered and each pack's end, in archive
// order, with depth, names, planned places and bytes; a pack three deep is
// entered, a fourth is an entry; damage ends a pack with its line.
#include "hosts/render/pack_tree_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/zip_writer.h"

namespace {

using zip_test::DeflatedEntry;
using zip_test::WriteZip;

// The four fields of a PackStep that fix its position in the walk, copied out so that a whole walk
// compares with one expected list; heads and problems are checked separately inside the loop.
struct Step {
    PackStep::Kind kind;
    std::size_t depth;
    std::string name;
    std::string place;
    bool operator==(const Step&) const = default;
};

// Lets a failed comparison of step lists print readable steps instead of raw bytes; the kind
// appears as its number.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << static_cast<int>(s.kind) << " " << s.depth << " '" << s.name << "' '" << s.place << "'";
}

constexpr PackStep::Kind Entry = PackStep::Kind::Entry;
constexpr PackStep::Kind Inner = PackStep::Kind::InnerPack;
constexpr PackStep::Kind End = PackStep::Kind::PackEnd;

TEST(PackTreeWalk, HandsOutEveryEntryAndPackOfTheTreeInOrder) {
    std::string deeper = WriteZip({DeflatedEntry("E.ANS", "deeper")});
    std::string deep = WriteZip({DeflatedEntry("D.ANS", "deep"), DeflatedEntry("DEEPER.ZIP", deeper)});
    std::string inner = WriteZip({DeflatedEntry("C.ANS", "inner"), DeflatedEntry("DEEP.ZIP", deep)});
    ScratchFolder folder(ScratchFolder::StayOutside);
    // SUB/.HIDDEN is written to the pack but has no step in the expected list, so the walk has to
    // pass over it without a trace.
    folder.Write("OUTER.ZIP", WriteZip({DeflatedEntry("A.ANS", "a"), DeflatedEntry("SUB/B.ANS", "b"),
                                        DeflatedEntry("SUB/.HIDDEN", "h"), DeflatedEntry("INNER.ZIP", inner),
                                        DeflatedEntry("INNER/Z.ANS", "z")}));
    // Keyed by name alone, so names must differ across all the nested packs. DEEPER.ZIP maps to
    // its own packed bytes, because at that depth it is handed out as an ordinary entry.
    const std::map<std::string, std::string> heads = {{"A.ANS", "a"},         {"SUB/B.ANS", "b"},
                                                      {"C.ANS", "inner"},     {"D.ANS", "deep"},
                                                      {"DEEPER.ZIP", deeper}, {"INNER/Z.ANS", "z"}};
    PackTreeWalk walk;
    ASSERT_TRUE(walk.Start(folder / "OUTER.ZIP"));
    std::vector<Step> steps;
    std::vector<std::string> lines;
    for (PackStep step; walk.Next(step);) {
        steps.push_back({step.kind, step.depth, step.name, step.place});
        lines.push_back(PackStepLine(walk, step));
        if (step.kind == Entry) {
            EXPECT_TRUE(step.hasBytes && step.whole && !step.faultAfter) << step.name;
            EXPECT_EQ(step.head, heads.at(step.name));
        }
        if (step.kind == End) {
            EXPECT_EQ(step.problem, "");
        }
    }
    // An inner pack's step already carries the depth of its contents: INNER.ZIP lies in the outer
    // pack but has depth 1, as do C.ANS and the end step that closes it. End steps have neither
    // name nor place.
    const std::vector<Step> expected = {
        {Entry, 0, "A.ANS", "A.ANS.png"},
        {Entry, 0, "SUB/B.ANS", "SUB/B.ANS.png"},
        {Inner, 1, "INNER.ZIP", "INNER"},
        {Entry, 1, "C.ANS", "INNER/C.ANS.png"},
        {Inner, 2, "DEEP.ZIP", "INNER/DEEP"},
        {Entry, 2, "D.ANS", "INNER/DEEP/D.ANS.png"},
        {Entry, 2, "DEEPER.ZIP", "INNER/DEEP/DEEPER.ZIP.png"},  // four packs deep: an entry
        {End, 2, "", ""},
        {End, 1, "", ""},
        {Entry, 0, "INNER/Z.ANS", "INNER~/Z.ANS.png"},  // the folder INNER is the inner pack's
        {End, 0, "", ""},
    };
    EXPECT_EQ(steps, expected);
    std::string outer = folder / "OUTER.ZIP";
    ASSERT_EQ(lines.size(), expected.size());
    // A line joins the outer pack's path, the packs entered and the entry. Index 5 is D.ANS, 7 the
    // end of DEEP.ZIP, which names the pack itself, and 10 the end of the outer pack.
    EXPECT_EQ(lines[5], outer + ": INNER.ZIP: DEEP.ZIP: D.ANS");
    EXPECT_EQ(lines[7], outer + ": INNER.ZIP: DEEP.ZIP");
    EXPECT_EQ(lines[10], outer);
}

TEST(PackTreeWalk, GivesAnEntrysHeadAndTheRestOnDemand) {
    std::string art(EntryBytesRead + 5000, '\xb1');
    // Every 97th byte becomes a letter that changes from one place to the next (A at 0, T at 97, M
    // at 194), so a block lost or delivered twice shows up in the comparison.
    for (std::size_t i = 0; i < art.size(); i += 97) art[i] = static_cast<char>('A' + i % 26);
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("P.ZIP", WriteZip({DeflatedEntry("LONG.ANS", art), DeflatedEntry("NEXT.ANS", "next")}));
    PackTreeWalk walk;
    ASSERT_TRUE(walk.Start(folder / "P.ZIP"));
    PackStep step;
    ASSERT_TRUE(walk.Next(step));
    EXPECT_EQ(step.head, art.substr(0, EntryBytesRead));
    EXPECT_FALSE(step.whole);
    std::string rest;
    std::uint8_t block[1000];
    // The 5000 bytes beyond the head need at least five calls with this block. Zero and a negative
    // result both end the loop; a failure partway is then caught because the joined bytes fall
    // short of the art.
    for (long n; (n = walk.ReadMore(block, sizeof block)) > 0;)
        rest.append(reinterpret_cast<char*>(block), n);
    EXPECT_EQ(step.head + rest, art);
    ASSERT_TRUE(walk.Next(step));
    EXPECT_EQ(step.name, "NEXT.ANS");
    EXPECT_EQ(step.head, "next");
}

// The pack is read 64 KiB at a time; an entry whose compressed bytes start
// one byte before the end of such a read comes first as an empty block from
// libarchive, and then as its bytes.
TEST(PackTreeWalk, AnEmptyBlockIsNotTheEntrysEnd) {
    constexpr std::size_t LocalHeader = 30;
    // Two headers with five-letter names take 70 bytes, leaving 65465 for the data. B.ANS's
    // compressed bytes then start at 35 + 65465 + 35 = 65535, the last byte of the first 64 KiB.
    // Changing either name's length moves that offset.
    const std::string first(65535 - 2 * (LocalHeader + 5), 'x');
    const std::string art = "\x1b[1;32mGREEN " + std::string(500, '\xdb');
    zip_test::ZipEntry stored;
    stored.name = "A.ANS";
    stored.data = first;
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("P.ZIP", WriteZip({stored, DeflatedEntry("B.ANS", art)}));
    PackTreeWalk walk;
    ASSERT_TRUE(walk.Start(folder / "P.ZIP"));
    PackStep step;
    ASSERT_TRUE(walk.Next(step));
    // Compared inside EXPECT_TRUE so that a failure doesn't print 64 KiB of text.
    EXPECT_TRUE(step.whole && step.head == first);
    ASSERT_TRUE(walk.Next(step));
    EXPECT_EQ(step.name, "B.ANS");
    EXPECT_TRUE(step.whole);
    EXPECT_TRUE(step.head == art) << step.head.size() << " bytes";
}

TEST(PackTreeWalk, EndsADamagedPackWithItsLine) {
    zip_test::ZipEntry cut = DeflatedEntry("CUT.ANS", std::string(20000, '\xdb'));
    // Stored, the data fills 20000 bytes of the pack, so dropping the last 5000 removes the
    // central directory and cuts into this entry's data. Deflated, these equal bytes would shrink
    // to far less than the cut.
    cut.method = zip_test::Stored;
    std::string whole = WriteZip({DeflatedEntry("FIRST.ANS", "first"), cut});
    ScratchFolder folder(ScratchFolder::StayOutside);
    folder.Write("CUT.ZIP", whole.substr(0, whole.size() - 5000));
    folder.Write("NOT.ZIP", "no pack at all");
    PackTreeWalk walk;
    EXPECT_FALSE(PackTreeWalk().Start(folder / "NOT.ZIP"));
    ASSERT_TRUE(walk.Start(folder / "CUT.ZIP"));
    std::vector<PackStep> steps;
    for (PackStep step; walk.Next(step);) steps.push_back(step);
    // An assertion, since front() and back() below need at least one step.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().name, "FIRST.ANS");
    EXPECT_EQ(steps.back().kind, End);
    EXPECT_TRUE(steps.back().failure);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the entry number and the reason open.
    EXPECT_EQ(steps.back().problem.rfind("the pack cannot be read past entry ", 0), 0u)
        << steps.back().problem;
}

}  // namespace
