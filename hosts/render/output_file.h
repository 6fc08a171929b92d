// Writing a picture without losing anything: a file is replaced only when it
// is a PNG (its 8-byte signature) and not the input, and the new one is
// written under a temporary name in the same folder and renamed over the
// final name once complete, so that a failed or interrupted write leaves
// nothing behind and an earlier picture stays whole.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Empty when a picture may be written as name in the folder open as
// folderFd: nothing is there, or a regular file holding a PNG that is not
// input (when input is given). Else why not, as a phrase.
std::string RefusalToReplace(int folderFd, const std::string& name, const struct stat* input);

// The temporary name process pid writes a picture under, in the picture's
// folder; short, so that it fits wherever the picture's own name does. A
// process writes one picture at a time.
std::string TemporaryName(pid_t pid);

// Writes bytes as TemporaryName(getpid()) in the folder, then renames it to name.
// 0 on success, else the errno of the step that failed (the temporary is
// removed then).
int WriteWholeFile(int folderFd, const std::string& name, const std::vector<std::uint8_t>& bytes);
