/*
 * Reads, writes, copies and removes files by names relative to open folder descriptors. Paths
 * below the root are split into folder and name; FolderCache opens, and where asked makes, the
 * folders one level at a time and keeps their descriptors for later calls. Most functions here
 * return 0 or an errno, and those that create new files remove them again when writing fails.
 */
#include "hosts/site/site_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "hosts/render/output_file.h"
#include "hosts/site/site_text.h"

namespace {

constexpr std::size_t MostFoldersOpen = 128;

}  // namespace

// "a/b/c" gives "a/b" and "c"; "c" alone gives an empty folder, which FolderCache::Open takes as
// the root.
void SplitLast(const std::string& path, std::string& folder, std::string& name) {
    std::string::size_type slash = path.rfind('/');
    folder = slash == std::string::npos ? "" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the parent first by calling itself, down to the empty path, then this one name below it.
// O_NOFOLLOW at each level refuses a symbolic link in place of a folder. The cache owns the
// descriptor: callers must not close it, and should use it before the next Open, which may close
// it to make room.
int FolderCache::Open(const std::string& path, bool make) {
    if (path.empty()) return root_;
    auto found = open_.find(path);
    if (found != open_.end()) return found->second;
    std::string parent;
    std::string name;
    SplitLast(path, parent, name);
    int parentFd = Open(parent, make);
    if (parentFd < 0) return -1;
    // EEXIST is no failure: the folder may be there from before, and openat below finds out
    // whether it is a folder at all.
    if (make && mkdirat(parentFd, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (open_.size() >= MostFoldersOpen) {
        // The parent stays valid: only folders deeper than it go.
        for (auto it = open_.begin(); it != open_.end();) {
            // With 128 folders open and "a/b/c" wanted, "a/b" and "a" stay and unrelated ones such
            // as "x" are closed. Closing the parent would leave the recursive calls above with a
            // dead descriptor.
            if (it->second == parentFd || parent.compare(0, it->first.size(), it->first) == 0) {
                ++it;
            } else {
                close(it->second);
                it = open_.erase(it);
            }
        }
    }
    open_[path] = fd;
    return fd;
}

// The root isn't in open_, so it stays open and the cache can be used again.
void FolderCache::Clear() {
    for (const auto& [path, fd] : open_) close(fd);
    open_.clear();
}

namespace {

// The folder that holds path (made where missing), and the name in it.
int FolderToWrite(FolderCache& folders, const std::string& path, std::string& name) {
    std::string folder;
    SplitLast(path, folder, name);
    return folders.Open(folder, true);
}

}  // namespace

int WriteFileBelow(FolderCache& folders, const std::string& path, const std::string& bytes) {
    std::string name;
    int fd = FolderToWrite(folders, path, name);
    if (fd < 0) return errno;
    return WriteWholeFile(fd, name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

namespace {

// Writes count bytes to fd; 0, or an errno.
int WriteAll(int fd, const char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // write may take fewer bytes than asked, so the loop goes on from done. A result of 0
        // becomes EIO, as repeating it might never end.
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

// Copies from the start of fd whatever its position, and hashes the same blocks it writes.
// readError tells a failing source from a failing target; hash is set only on success.
int CopyNewFileBelow(FolderCache& folders, const std::string& path, int fd, std::string& hash,
                     bool& readError) {
    readError = false;
    std::string name;
    int folderFd = FolderToWrite(folders, path, name);
    if (folderFd < 0) return errno;
    // O_EXCL makes an existing file an error. As this returns before the unlinkat below, only a
    // file created here is ever removed.
    int out = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return errno;
    ContentHash content;
    std::vector<char> block(1u << 20);
    int error = 0;
    for (off_t at = 0; error == 0;) {
        ssize_t n = pread(fd, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            readError = true;
        }
        if (n <= 0) break;
        content.Add(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<std::size_t>(n));
        error = WriteAll(out, block.data(), static_cast<std::size_t>(n));
        at += n;
    }
    // Some file systems report a failed write only at close, so its result counts too, unless an
    // earlier error is already held.
    if (close(out) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlinkat(folderFd, name.c_str(), 0);
        return error;
    }
    hash = content.Hex();
    return 0;
}

int WriteNewFile(int folderFd, const std::string& name, const void* bytes, std::size_t size) {
    int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = WriteAll(fd, static_cast<const char*>(bytes), size);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) unlinkat(folderFd, name.c_str(), 0);
    return error;
}

int WriteNewFileBelow(FolderCache& folders, const std::string& path, const std::string& bytes) {
    std::string name;
    int folderFd = FolderToWrite(folders, path, name);
    if (folderFd < 0) return errno;
    return WriteNewFile(folderFd, name, bytes.data(), bytes.size());
}

int ReadWholeFile(int folderFd, const std::string& name, std::string& bytes, std::size_t limit) {
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = n < 0 ? errno : 0;
            close(fd);
            return error;
        }
        // Exactly limit bytes are accepted. With a limit of 100000, a read of 65536 and then one
        // of 34465 make 100001, and EFBIG is returned with the first 65536 still in bytes.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            close(fd);
            return EFBIG;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void RemoveTree(int folderFd, const std::string& name) {
    // Trying unlinkat first removes files and symbolic links themselves, never a link's target. A
    // folder answers EISDIR on Linux or EPERM by POSIX; any other error, such as a missing name,
    // ends it quietly.
    if (unlinkat(folderFd, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // From here the stream owns fd, and closedir closes it; only when fdopendir fails is it closed
    // by hand.
    DIR* directory = fdopendir(fd);
    if (directory == nullptr) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..") names.push_back(child);
    }
    // The names were gathered first because removing entries while readdir is still going leaves
    // open what it returns next.
    for (const std::string& child : names) RemoveTree(dirfd(directory), child);
    closedir(directory);
    unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

std::string ReadWholeOpenFile(int fd) {
    std::string bytes;
    char block[65536];
    // The bytes gathered so far are the next offset, so the descriptor's own position is neither
    // used nor moved.
    for (ssize_t n; (n = pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    return bytes;
}
