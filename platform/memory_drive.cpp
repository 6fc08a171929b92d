// A drive that holds one file in memory: what a reader of a pack entry got
// of it, served as the current drive of a run that views that entry alone.
#include <algorithm>
#include <cstring>

#include "platform/drive.h"
#include "platform/pc.h"

namespace {

// Borrows the drive's HeldFile rather than copying it, so the drive must outlive every file opened
// on it; each open file keeps its own position.
class MemoryFile : public DriveFile {
public:
    explicit MemoryFile(const HeldFile& file) : file_(file) {}
    std::uint16_t Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& delivered) override {
        std::size_t left = file_.bytes.size() - at_;
        // The fault waits until the held bytes are used up: with 10 bytes and reads of 8, the
        // calls deliver 8, then 2, then return 30. Without faultAfter the last call succeeds with
        // 0 delivered, which is the end of the file.
        if (left == 0 && file_.faultAfter) return 30;  // a read fault, as the pack's reader met it
        // The minimum is taken at full width before narrowing; 65536 bytes left, narrowed first,
        // would become 0 and look like the end.
        delivered = static_cast<std::uint16_t>(std::min<std::size_t>(count, left));
        std::memcpy(buffer, file_.bytes.data() + at_, delivered);
        at_ += delivered;
        return 0;
    }
    std::uint16_t Close() override { return 0; }

private:
    const HeldFile& file_;
    std::size_t at_ = 0;
};

class MemorySearch : public DriveSearch {
public:
    explicit MemorySearch(const HeldFile& file) : file_(&file) {}
    std::uint16_t Next(DriveEntry& entry) override {
        // A null file_ means the single entry has been handed out.
        if (file_ == nullptr) return DosErrorNoMoreFiles;
        entry.name = TextOf(file_->name.c_str());
        entry.size = static_cast<std::uint32_t>(file_->bytes.size());
        entry.directory = false;
        entry.hidden = false;
        file_ = nullptr;
        return 0;
    }

private:
    const HeldFile* file_;
};

class MemoryDrive : public Drive {
public:
    explicit MemoryDrive(HeldFile file) : file_(std::move(file)) {}

    std::uint16_t Open(const Text& name, std::uint8_t access, DriveFile*& file) override {
        if (!TextEquals(name, file_.name.c_str())) return 2;
        // DOS error 5, access denied: only access mode 0, reading, is accepted.
        if ((access & DriveAccessMask) != 0) return 5;
        file = new MemoryFile(file_);
        return 0;
    }

    std::uint16_t StartSearch(DriveSearch*& search) override {
        search = new MemorySearch(file_);
        return 0;
    }

    SauceRecord ReadSauce(const Text& name) override {
        if (!TextEquals(name, file_.name.c_str())) return SauceRecord{};
        return ReadSauceTail(file_.tail);
    }

private:
    HeldFile file_;
};

}  // namespace

Drive* NewMemoryDrive(HeldFile file) { return new MemoryDrive(std::move(file)); }
