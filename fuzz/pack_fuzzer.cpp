// The pack reader and the DOS layer over it. Input: the bytes of a file
// named as the first argument (anything: a ZIP, a tar, a 7-Zip file, noise).
//
// Checked: a file that is served as a pack lists entries whose names are
// unique, not empty, at most 255 bytes and found again by name; the DOS
// search yields exactly its regular entries that are not hidden, in archive
// order, up to the scan's table; each listed name opens, reads give no more
// than asked and fail only with the read fault (30), which then stays, and
// the handle closes; a folder or link entry opens with 5, a name the pack
// lacks with 2; a file that is not served leaves the arguments alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hosts/headless/headless_host.h"
#include "platform/pack.h"
#include "platform/pc.h"
#include "program/selector/directory_scan.h"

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
    FUZZ_CHECK(PackEntryCount(pack) <= PackEntryRoom, "%zu entries", PackEntryCount(pack));
    for (std::size_t i = 0; i < PackEntryCount(pack); ++i) {
        const std::string& name = PackEntryAt(pack, i).name;
        FUZZ_CHECK(!name.empty() && name.size() <= PackNameRoom, "entry %zu has a name of %zu bytes", i,
                   name.size());
        FUZZ_CHECK(name.find('\0') == std::string::npos, "entry %zu has a NUL in its name", i);
        FUZZ_CHECK(names.insert(name).second, "entry %zu '%s' named twice", i, name.c_str());
        FUZZ_CHECK(FindPackEntry(pack, name) == static_cast<long>(i), "entry %zu not found by its name", i);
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
    if (FindPackEntry(pack, absent) < 0)
        FUZZ_CHECK(DosOpenFile(TextOfString(absent), DosAccessRead, handle) == 2, "an absent name opens");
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
    int exitCode = host.RunServed(
        [&] {
            bool served = CurrentMachine().dos.drive != nullptr;
            if (listing == nullptr) {
                FUZZ_CHECK(!served && ArgumentCount() == 2, "a file not served changed state");
                return;
            }
            FUZZ_CHECK(served && ArgumentCount() == 1, "the pack's name is still an argument");
            const PackArchive& pack = *listing;
            CheckPackListing(pack);
            CheckScanMatchesPack(pack);
            for (std::uint16_t k = 1; k <= NameCount && k <= EntriesOpened; ++k)
                CheckEntryReads(std::string(NameTable[k].chars, NameTable[k].length));
            CheckOtherOpens(pack);
        },
        {path, "NAME"});
    ClosePack(listing);
    FUZZ_CHECK(exitCode == 0, "the run ended with %d", exitCode);
    close(fd);
    return 0;
}
