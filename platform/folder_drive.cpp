// A host folder as a drive: held by a descriptor (or the process's current
// directory), its files opened with openat, its listing read with readdir.
// The web page's in-memory folder is such a folder too.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drive.h"
#include "platform/hidden_name.h"
#include "platform/pc.h"

namespace {

// The last min(size, SauceTailRoom) bytes of the file fd, size bytes long,
// read where they lie; false when they cannot all be read.
bool ReadTail(int fd, off_t size, std::string& tail) {
    std::size_t count =
        size < static_cast<off_t>(SauceTailRoom) ? static_cast<std::size_t>(size) : SauceTailRoom;
    tail.resize(count);
    off_t start = size - static_cast<off_t>(count);
    for (std::size_t done = 0; done < count;) {
        ssize_t n = pread(fd, &tail[done], count - done, start + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The entry of the folder at path (under folder) that a name matches as DOS
// matches names, the smallest in byte order when several do; empty when
// none does.
std::string MatchInFolder(int folder, const std::string& path, const std::string& part) {
    int listing = openat(folder, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) close(listing);
        return "";
    }
    DosNameKeys keys = KeysOfGivenName(part);
    std::string best;
    while (dirent* found = readdir(dir)) {
        std::string name = found->d_name;
        std::string key = DosNameKeyOfUtf8(name);
        if ((key == keys.asCp437 || key == keys.asUtf8) && (best.empty() || name < best)) best = name;
    }
    closedir(dir);
    return best;
}

// The path under the folder that a DOS name reaches when no file has exactly
// that name: each part ("/" or "\" between folders) that names nothing
// exactly is the entry that matches it (MatchInFolder). Empty when a part
// matches nothing, and for an absolute name.
std::string MatchedPath(int folder, const std::string& name) {
    if (name.empty() || name[0] == '/') return "";
    std::string path;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        std::string exact = path.empty() ? part : path + "/" + part;
        struct stat info;
        if (part.empty() || fstatat(folder, exact.c_str(), &info, 0) == 0) {
            path = exact;
        } else {
            std::string matched = MatchInFolder(folder, path, part);
            if (matched.empty()) return "";
            path = path.empty() ? matched : path + "/" + matched;
        }
        start = end + 1;
    }
    return path;
}

// openat of the name, or, when nothing has exactly that name, of the path
// it matches as on a DOS drive (an exact match always wins).
int OpenAsDosFinds(int folder, const Text& name, int flags) {
    int fd = openat(folder, ToCString(name).chars, flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    std::string matched = MatchedPath(folder, std::string(name.chars, name.length));
    if (matched.empty()) {
        errno = ENOENT;
        return -1;
    }
    return openat(folder, matched.c_str(), flags);
}

class FolderFile : public DriveFile {
public:
    explicit FolderFile(int fd) : fd_(fd) {}
    ~FolderFile() override {
        if (fd_ >= 0) close(fd_);
    }
    std::uint16_t Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& delivered) override {
        for (;;) {
            ssize_t n = read(fd_, buffer, count);
            if (n >= 0) {
                delivered = static_cast<std::uint16_t>(n);
                return 0;
            }
            if (errno != EINTR) return DosErrorFromHost(errno, DosErrorContext::Read);
        }
    }
    std::uint16_t Close() override {
        int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 && errno != EINTR) return DosErrorFromHost(errno, DosErrorContext::Close);
        return 0;
    }

private:
    int fd_;
};

class FolderSearch : public DriveSearch {
public:
    explicit FolderSearch(DIR* dir) : dir_(dir) {}
    ~FolderSearch() override { closedir(dir_); }
    std::uint16_t Next(DriveEntry& entry) override {
        for (;;) {
            errno = 0;
            dirent* found = readdir(dir_);
            if (found == nullptr) return DosErrorNoMoreFiles;
            const char* name = found->d_name;
            struct stat info;
            if (fstatat(dirfd(dir_), name, &info, 0) != 0) continue;  // a broken link
            bool directory = S_ISDIR(info.st_mode);
            if (!directory && !S_ISREG(info.st_mode)) continue;  // FIFOs, devices, sockets
            entry.name = TextOf(name);
            entry.size = static_cast<std::uint32_t>(info.st_size);
            entry.directory = directory;
            entry.hidden = NameIsHidden(name);
            return 0;
        }
    }

private:
    DIR* dir_;
};

class FolderDrive : public Drive {
public:
    // fd: a descriptor of the folder, which the drive then owns, or AT_FDCWD.
    explicit FolderDrive(int fd) : fd_(fd) {}
    ~FolderDrive() override {
        if (fd_ != AT_FDCWD) close(fd_);
    }

    std::uint16_t Open(const Text& name, std::uint8_t access, DriveFile*& file) override {
        static constexpr int AccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
        int flags = AccessFlags[access & DriveAccessMask] | O_CLOEXEC | O_NOCTTY |
                    O_NONBLOCK;  // a FIFO must not block the open
        int fd = OpenAsDosFinds(fd_, name, flags);
        if (fd < 0) return DosErrorFromHost(errno, DosErrorContext::Open);
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return 5;
        }
        file = new FolderFile(fd);
        return 0;
    }

    std::uint16_t StartSearch(DriveSearch*& search) override {
        int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
        if (dir == nullptr) {
            std::uint16_t error = errno == EACCES ? 5 : 3;
            if (listing >= 0) close(listing);
            return error;
        }
        search = new FolderSearch(dir);
        return 0;
    }

    SauceRecord ReadSauce(const Text& name) override {
        // Non-blocking, so that a FIFO put in the file's place holds nothing up.
        int fd = OpenAsDosFinds(fd_, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return SauceRecord{};
        struct stat info;
        std::string tail;
        bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadTail(fd, info.st_size, tail);
        close(fd);
        return read ? ReadSauceTail(tail) : SauceRecord{};
    }

private:
    int fd_;
};

}  // namespace

Drive& ProcessDirectoryDrive() {
    static FolderDrive drive(AT_FDCWD);
    return drive;
}

// A folder is held by a path descriptor, which needs no read permission: as
// for a folder one changes into, files in it open by name even when it
// cannot be listed.
Drive* OpenFolderDrive(const char* path, const struct stat& info, std::string&) {
    if (!S_ISDIR(info.st_mode)) return nullptr;
    int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? nullptr : new FolderDrive(fd);
}
