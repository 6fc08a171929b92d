// A pack as a drive (packs/pack.h): its regular entries are its files, in archive
// order, each decoded only as it is read. A pack is read-only: folder and
// link entries, and any write access, are turned away with error 5.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "packs/pack.h"
#include "platform/drive.h"
#include "platform/hidden_name.h"
#include "platform/pack_entry_names.h"
#include "platform/pc.h"

namespace {

// The SAUCE record is looked for at the end of an entry that decodes to at
// most this many bytes; art files are far smaller.
constexpr std::uint64_t SauceReadRoom = 16ull << 20;

class PackFile : public DriveFile {
public:
    explicit PackFile(PackReader* reader) : reader_(reader) {}
    ~PackFile() override { ClosePackEntry(reader_); }
    std::uint16_t Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& delivered) override {
        long n = ReadPackEntry(*reader_, buffer, count);
        if (n < 0) return 30;
        delivered = static_cast<std::uint16_t>(n);
        return 0;
    }
    std::uint16_t Close() override {
        ClosePackEntry(reader_);
        reader_ = nullptr;
        return 0;
    }

private:
    PackReader* reader_;
};

class PackSearch : public DriveSearch {
public:
    explicit PackSearch(const PackArchive& pack) : pack_(pack) {}
    std::uint16_t Next(DriveEntry& found) override {
        while (next_ < PackEntryCount(pack_)) {
            const PackEntry& entry = PackEntryAt(pack_, next_++);
            if (entry.kind != PackEntryKind::File) continue;
            found.name = Text{};
            for (char c : entry.name) AppendChar(found.name, c);
            found.size = entry.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.size);
            found.directory = false;
            found.hidden = NameIsHidden(entry.name);
            return 0;
        }
        return DosErrorNoMoreFiles;
    }

private:
    const PackArchive& pack_;
    std::size_t next_ = 0;
};

class PackDrive : public Drive {
public:
    explicit PackDrive(PackArchive* pack) : pack_(pack), names_(*pack) {}
    ~PackDrive() override { ClosePack(pack_); }

    std::uint16_t Open(const Text& name, std::uint8_t access, DriveFile*& file) override {
        long index = FindFile(name);
        if (index < 0) return index == NoEntry ? 2 : 5;
        if ((access & DriveAccessMask) != 0) return 5;
        file = new PackFile(OpenPackEntry(*pack_, static_cast<std::size_t>(index)));
        return 0;
    }

    std::uint16_t StartSearch(DriveSearch*& search) override {
        search = new PackSearch(*pack_);
        return 0;
    }

    // An entry has no random access: it is decoded to its end, keeping the
    // last SauceTailRoom bytes. Only a view's record is read (SauceOfView),
    // when something shows it.
    SauceRecord ReadSauce(const Text& name) override {
        long index = FindFile(name);
        if (index < 0) return SauceRecord{};
        PackReader* reader = OpenPackEntry(*pack_, static_cast<std::size_t>(index));
        std::vector<std::uint8_t> chunk(65536);
        std::string tail;
        std::uint64_t total = 0;
        long n = 0;
        while (total <= SauceReadRoom && (n = ReadPackEntry(*reader, chunk.data(), chunk.size())) > 0) {
            tail.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
            if (tail.size() > SauceTailRoom) tail.erase(0, tail.size() - SauceTailRoom);
            total += static_cast<std::uint64_t>(n);
        }
        ClosePackEntry(reader);
        return n == 0 ? ReadSauceTail(tail) : SauceRecord{};
    }

private:
    static constexpr long NoEntry = -1;
    static constexpr long NotAFile = -2;

    long FindFile(const Text& name) const {
        long index = names_.Find(std::string(name.chars, name.length));
        if (index < 0) return NoEntry;
        if (PackEntryAt(*pack_, static_cast<std::size_t>(index)).kind != PackEntryKind::File) return NotAFile;
        return index;
    }

    PackArchive* pack_;
    PackEntryNames names_;
};

}  // namespace

// A regular file whose content is an archive.
Drive* OpenPackDrive(const char* path, const struct stat& info, std::string& problem) {
    if (!S_ISREG(info.st_mode)) return nullptr;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    PackArchive* pack = OpenPack(fd);
    if (pack == nullptr) {
        close(fd);
        return nullptr;
    }
    std::string stop = PackListingProblem(*pack);
    if (!stop.empty()) problem = std::string(path) + ": " + stop;
    return new PackDrive(pack);
}
