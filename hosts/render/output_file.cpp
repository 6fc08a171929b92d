/*
 * Decides whether a picture may take a name in a folder, and puts its bytes there in one step.
 * RefusalToReplace only looks and changes nothing; WriteWholeFile does not consult it, so a caller
 * that wants the check makes it first. Both work relative to an open folder descriptor.
 */
#include "hosts/render/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool StartsWithPngSignature(int fd) {
    std::uint8_t head[sizeof PngSignature] = {};
    ssize_t got = pread(fd, head, sizeof head, 0);
    // A file shorter than eight bytes, an empty one included, gives a short count and so is no
    // PNG.
    return got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, PngSignature, sizeof head) == 0;
}

}  // namespace

std::string RefusalToReplace(int folderFd, const std::string& name, const struct stat* input) {
    struct stat target {};
    if (fstatat(folderFd, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? "" : std::strerror(errno);
    if (S_ISLNK(target.st_mode)) return "it is a symbolic link";
    if (!S_ISREG(target.st_mode)) return "it is not a regular file";
    // Device and inode together identify a file, so the input is recognised under another path or
    // hard link too.
    if (input != nullptr && input->st_dev == target.st_dev && input->st_ino == target.st_ino)
        return "it is the input";
    // The name may have changed hands since fstatat: O_NOFOLLOW refuses a link put there
    // meanwhile, and O_NONBLOCK keeps a FIFO from holding up the open.
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    bool png = StartsWithPngSignature(fd);
    close(fd);
    return png ? "" : "it is not a PNG file";
}

std::string TemporaryName(pid_t pid) {
    return ".tessarin-render-" + std::to_string(static_cast<long>(pid)) + ".tmp";
}

int WriteWholeFile(int folderFd, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string temporary = TemporaryName(getpid());
    // A temporary left by an earlier process of the same number goes first.
    unlinkat(folderFd, temporary.c_str(), 0);
    int fd = openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        }
    }
    // An earlier write error is kept, since it is the first cause.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) error = errno;
    if (error != 0) unlinkat(folderFd, temporary.c_str(), 0);
    return error;
}
