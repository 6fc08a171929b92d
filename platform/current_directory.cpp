#include "platform/current_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pack.h"

namespace {

// A folder is held by a path descriptor, which needs no read permission:
// as for a folder one changes into, files in it open by name even when it
// cannot be listed.
bool ServeFolder(DosState& dos, const char* path) {
    int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    dos.folder = fd + 1;
    return true;
}

bool ServePack(DosState& dos, const char* path, std::string& problem) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    PackArchive* pack = OpenPack(fd);
    if (pack == nullptr) {
        close(fd);
        return false;
    }
    dos.pack = pack;
    std::string stop = PackListingProblem(*pack);
    if (!stop.empty()) problem = std::string(path) + ": " + stop;
    return true;
}

}  // namespace

ServedDirectory ServeFirstArgument(Machine& machine) {
    DosState& dos = machine.dos;
    ServedDirectory served;
    if (dos.argumentCount < 2) return served;
    const char* path = dos.arguments[1];
    struct stat info;
    if (stat(path, &info) != 0) return served;
    if (S_ISDIR(info.st_mode) && ServeFolder(dos, path)) {
        served.kind = ServedDirectory::Kind::Folder;
    } else if (S_ISREG(info.st_mode) && ServePack(dos, path, served.problem)) {
        served.kind = ServedDirectory::Kind::Pack;
    } else {
        return served;
    }
    // The served argument now stands where the program's own name stood,
    // which the command tail leaves out.
    dos.arguments += 1;
    dos.argumentCount -= 1;
    return served;
}
