// The pack reader and the DOS layer over it. Input: the bytes of a file
// named as the first argument (anything: a ZIP, a tar, a 7-Zip file, noise).
//
// Checked: a file that is served as a pack lists entries whose names are
// unique, not empty, at most 255 bytes and found again by name; the DOS
// search yields exactly its regular entries that are not hidden, in archive
// order, up to the scan's table; each listed name opens, reads give no more
// than asked and fail only with the read fault (30), which then stays, and
// the handle closes; a folder or link entry opens with 5, a name the pack
// lacks with 2; a listed name with its letters' case turned finds an entry
// of that name or of a name DOS matches with it; the listing's end (whole,
// damage, the walk's limit) and its line agree; a file that is not served
// leaves the arguments alone. Damaged ZIPs reach the walk over the local
// headers that stands in for an unreadable central directory.
// The export's single pass (StartPackWalk), read or not, ends; passing the
// entries without reading them it lists what the listing lists.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hosts/headless/headless_host.h"
#include "packs/pack.h"
#include "packs/pack_walk.h"
#include "platform/dos_names.h"
#include "platform/pack_entry_names.h"
#include "platform/pc.h"
#include "program/selector/directory_scan.h"
#include "tests/support/program_piece.h"

namespace {

constexpr std::size_t EntriesOpened = 48;
constexpr std::uint16_t ReadSize = 6144;
constexpr int ReadsPerEntry = 12;  // as many as a load of 65,534 bytes takes

Text TextOfString(const std::string& s) {
    Text text;
    for (char c : s) AppendChar(text, c);
    return text;
}

bool IsHiddenName(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < name.size() && name[start] == '.';
}

void CheckPackListing(const PackArchive& pack) {
    std::set<std::string> names;
    PackEntryNames lookup(pack);
    FUZZ_CHECK(PackEntryCount(pack) <= PackEntryRoom, "%zu entries", PackEntryCount(pack));
    for (std::size_t i = 0; i < PackEntryCount(pack); ++i) {
        const std::string& name = PackEntryAt(pack, i).name;
        FUZZ_CHECK(!name.empty() && name.size() <= PackNameRoom, "entry %zu has a name of %zu bytes", i,
                   name.size());
        FUZZ_CHECK(name.find('\0') == std::string::npos, "entry %zu has a NUL in its name", i);
        FUZZ_CHECK(names.insert(name).second, "entry %zu '%s' named twice", i, name.c_str());
        FUZZ_CHECK(lookup.Find(name) == static_cast<long>(i), "entry %zu not found by its name", i);
    }
    std::string problem = PackListingProblem(pack);
    PackListingEnd end = PackListingEndOf(pack);
    FUZZ_CHECK(problem.empty() == (end == PackListingEnd::Complete),
               "the listing's end and its line differ: %s", problem.c_str());
    FUZZ_CHECK(PackDamage(pack).empty() == (end != PackListingEnd::Damage), "damage told apart from its end");
    std::string limit = "the listing stops before entry " + std::to_string(PackEntryCount(pack) + 1) + ":";
    FUZZ_CHECK((end == PackListingEnd::Limit) == (problem.rfind(limit, 0) == 0), "the limit's line: %s",
               problem.c_str());
}

// ASCII letters in the other case.
std::string CaseTurned(const std::string& name) {
    std::string turned = name;
    for (char& c : turned)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
    return turned;
}

void CheckCaseLookups(const PackArchive& pack) {
    PackEntryNames lookup(pack);
    for (std::size_t i = 0; i < PackEntryCount(pack) && i < EntriesOpened; ++i) {
        std::string given = CaseTurned(PackEntryAt(pack, i).name);
        long found = lookup.Find(given);
        FUZZ_CHECK(found >= 0, "entry %zu not found in other letters", i);
        const std::string& name = PackEntryAt(pack, static_cast<std::size_t>(found)).name;
        DosNameKeys keys = KeysOfGivenName(given);
        std::string key = DosNameKeyOfUtf8(name);
        bool byOwnBytes = !IsUtf8(name) && DosNameKey(name.data(), name.size()) == keys.asCp437;
        FUZZ_CHECK(name == given || key == keys.asCp437 || key == keys.asUtf8 || byOwnBytes,
                   "entry %zu in other letters finds '%s', which does not match", i, name.c_str());
    }
}

void CheckScanMatchesPack(const PackArchive& pack) {
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < PackEntryCount(pack) && expected.size() < NameTableRoom; ++i) {
        const PackEntry& entry = PackEntryAt(pack, i);
        if (entry.kind == PackEntryKind::File && !IsHiddenName(entry.name)) expected.push_back(entry.name);
    }
    ScanDirectory();
    FUZZ_CHECK(NameCount == expected.size(), "%u names listed of %zu", NameCount, expected.size());
    for (std::uint16_t k = 1; k <= NameCount; ++k)
        FUZZ_CHECK(std::string(NameTable[k].chars, NameTable[k].length) == expected[k - 1],
                   "entry %u listed out of order", k);
}

void CheckEntryReads(const std::string& name) {
    std::uint16_t handle = 0;
    std::uint16_t error = DosOpenFile(TextOfString(name), DosAccessRead, handle);
    FUZZ_CHECK(error == 0, "'%s' opens with %u", name.c_str(), error);
    static std::uint8_t buffer[ReadSize + 16];
    bool failed = false;
    for (int i = 0; i < ReadsPerEntry; ++i) {
        std::memset(buffer + ReadSize, 0xA5, 16);
        std::uint16_t delivered = 0;
        error = DosReadFile(handle, buffer, ReadSize, delivered);
        FUZZ_CHECK(error == 0 || error == 30, "a read of '%s' fails with %u", name.c_str(), error);
        FUZZ_CHECK(!failed || error == 30, "a read of '%s' succeeds after a read fault", name.c_str());
        FUZZ_CHECK(delivered <= ReadSize, "%u bytes delivered", delivered);
        for (int g = 0; g < 16; ++g) FUZZ_CHECK(buffer[ReadSize + g] == 0xA5, "a read wrote past its end");
        if (error == 30) failed = true;
        if (error == 0 && delivered == 0) break;
    }
    FUZZ_CHECK(DosCloseFile(handle) == 0, "'%s' does not close", name.c_str());
}

void CheckOtherOpens(const PackArchive& pack) {
    for (std::size_t i = 0; i < PackEntryCount(pack) && i < EntriesOpened; ++i) {
        const PackEntry& entry = PackEntryAt(pack, i);
        std::uint16_t handle = 0;
        std::uint16_t error = DosOpenFile(TextOfString(entry.name), DosAccessRead, handle);
        if (entry.kind == PackEntryKind::File) {
            FUZZ_CHECK(error == 0, "'%s' opens with %u", entry.name.c_str(), error);
            FUZZ_CHECK(DosCloseFile(handle) == 0, "close");
        } else {
            FUZZ_CHECK(error == 5, "a folder or link '%s' opens with %u", entry.name.c_str(), error);
        }
        error = DosOpenFile(TextOfString(entry.name), DosAccessReadWrite, handle);
        FUZZ_CHECK(error == 5, "'%s' opens for writing with %u", entry.name.c_str(), error);
    }
    std::string absent = "\x01no such entry";
    std::uint16_t handle = 0;
    if (PackEntryNames(pack).Find(absent) < 0)
        FUZZ_CHECK(DosOpenFile(TextOfString(absent), DosAccessRead, handle) == 2, "an absent name opens");
}

// A walk that reads nothing lists what the listing lists and ends as it
// does. One that reads every entry's first bytes gives no more than asked
// and ends; it may list otherwise after an entry whose declared size is not
// its true one (the listing passes it by that size, the reads find where its
// bytes end).
void CheckWalk(int fd, const PackArchive* listing, bool read) {
    int copy = dup(fd);
    PackWalk* walk = StartPackWalk(copy);
    if (walk == nullptr) close(copy);
    FUZZ_CHECK((walk != nullptr) == (listing != nullptr), "the walk and the listing disagree on a pack");
    if (walk == nullptr) return;
    static std::uint8_t buffer[ReadSize + 16];
    std::size_t i = 0;
    while (const PackEntry* entry = NextPackWalkEntry(*walk)) {
        FUZZ_CHECK(read || (i < PackEntryCount(*listing) && entry->name == PackEntryAt(*listing, i).name &&
                            entry->kind == PackEntryAt(*listing, i).kind),
                   "the walk's entry %zu is not the listing's", i);
        ++i;
        if (!read) continue;
        std::memset(buffer + ReadSize, 0xA5, 16);
        long n = ReadPackWalkEntry(*walk, buffer, ReadSize);
        FUZZ_CHECK(n <= static_cast<long>(ReadSize), "%ld bytes read", n);
        for (int g = 0; g < 16; ++g)
            FUZZ_CHECK(buffer[ReadSize + g] == 0xA5, "a walk's read wrote past its end");
    }
    FUZZ_CHECK(read || i == PackEntryCount(*listing), "the walk lists %zu of %zu entries", i,
               PackEntryCount(*listing));
    FUZZ_CHECK(read || PackListingProblem(PackWalkListing(*walk)) == PackListingProblem(*listing),
               "the walk ends otherwise: '%s'", PackListingProblem(PackWalkListing(*walk)).c_str());
    EndPackWalk(walk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("pack", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0, "memfd_create");
    for (std::size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0, "write");
        done += static_cast<std::size_t>(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    // The listing the checks compare with: the same bytes read by the pack
    // reader itself, apart from the drive the run serves.
    int copy = dup(fd);
    PackArchive* listing = OpenPack(copy);
    if (listing == nullptr) close(copy);
    static HeadlessHost host;
    int exitCode =
        RunPieceServed(host,
                       [&] {
                           bool served = CurrentMachine().dos.drive != nullptr;
                           if (listing == nullptr) {
                               FUZZ_CHECK(!served && ArgumentCount() == 2, "a file not served changed state");
                               return;
                           }
                           FUZZ_CHECK(served && ArgumentCount() == 1, "the pack's name is still an argument");
                           const PackArchive& pack = *listing;
                           CheckPackListing(pack);
                           CheckCaseLookups(pack);
                           CheckScanMatchesPack(pack);
                           for (std::uint16_t k = 1; k <= NameCount && k <= EntriesOpened; ++k)
                               CheckEntryReads(std::string(NameTable[k].chars, NameTable[k].length));
                           CheckOtherOpens(pack);
                       },
                       {path, "NAME"});
    CheckWalk(fd, listing, false);
    CheckWalk(fd, listing, true);
    ClosePack(listing);
    FUZZ_CHECK(exitCode == 0, "the run ended with %d", exitCode);
    close(fd);
    return 0;
}
