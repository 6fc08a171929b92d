// The site's files on the host: folders below the site's own reached part by
// part, never through a symbolic link (nothing is written outside OUTDIR),
// and whole files read and written.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class FolderCache {
public:
    explicit FolderCache(int rootFd) : root_(rootFd) {}
    ~FolderCache() { Clear(); }
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The folder at path below the root (parts joined by "/"; "" is the root
    // itself), made where missing when make is set; -1 with errno set when
    // it cannot be had or a part is a symbolic link or no folder. The cache
    // owns the descriptor.
    int Open(const std::string& path, bool make);
    void Clear();

private:
    int root_;
    std::map<std::string, int> open_;
};

// The folder part of a path ("" when none) and its last part.
void SplitLast(const std::string& path, std::string& folder, std::string& name);

// Writes bytes as path below the cache's root, under a temporary name first
// and renamed when complete. 0, or the errno of the step that failed.
int WriteFileBelow(FolderCache& folders, const std::string& path, const std::string& bytes);

// Writes bytes as a new file name in the folder, or at path below the
// cache's root (in a folder no one else writes in: no temporary). 0, or the
// errno of the step that failed.
int WriteNewFile(int folderFd, const std::string& name, const void* bytes, std::size_t size);
int WriteNewFileBelow(FolderCache& folders, const std::string& path, const std::string& bytes);

// Copies the file open as fd, from its start, to a new file at path below
// the cache's root (as WriteNewFileBelow writes one), a block at a time,
// and hashes what it copied (ContentHash, site_text.h). 0, or the errno of
// the step that failed; readError tells whether it was reading fd.
int CopyNewFileBelow(FolderCache& folders, const std::string& path, int fd, std::string& hash,
                     bool& readError);

// The whole file (at most limit bytes; more is a failure, EFBIG). 0 or an errno.
int ReadWholeFile(int folderFd, const std::string& name, std::string& bytes, std::size_t limit);

// The bytes of a file held open, from its start.
std::string ReadWholeOpenFile(int fd);

// Removes name in the folder with everything below it, following no link.
void RemoveTree(int folderFd, const std::string& name);
