// Helpers of the fuzz targets: a failed invariant aborts with a message (so
// libFuzzer keeps the input), and a private scratch folder per process.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, ...)                                                                     \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "invariant failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                         \
            std::fprintf(stderr, "\n");                                                                \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

namespace fuzz {

// Removes everything inside path (not path itself).
inline void EmptyFolder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string full = path + "/" + name;
        struct stat info;
        if (lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            EmptyFolder(full);
            rmdir(full.c_str());
        } else {
            unlink(full.c_str());
        }
    }
    closedir(dir);
}

// A folder of this process under the temporary directory, removed at exit.
inline const std::string& ScratchFolder() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tessarin-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static std::string made;
        made = pattern;
        std::atexit([] {
            EmptyFolder(made);
            rmdir(made.c_str());
        });
        return pattern;
    }();
    return path;
}

}  // namespace fuzz
