#include "platform/current_directory.h"

#include <sys/stat.h>

#include "platform/command_tail.h"
#include "platform/drive.h"

// The kinds of drive a path can name, each in a file of its own, tried in
// this order.
DriveOpener OpenFolderDrive, OpenPackDrive;
constexpr DriveOpener* DriveOpeners[] = {OpenFolderDrive, OpenPackDrive};

namespace {

bool CommandLineCarries(const std::string& path) {
    for (unsigned char c : path)
        if (EndsAnArgument(c)) return false;
    return true;
}

// The folder of a file the command line cannot name, under an alias of the
// file's name that it can.
Drive* ServeFolderOfFile(const std::string& path, std::string& alias) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat info;
    std::string unused;
    if (name.size() > sizeof(Text::chars) || stat(folder.c_str(), &info) != 0) return nullptr;
    Drive* drive = OpenFolderDrive(folder.c_str(), info, unused);
    if (drive == nullptr) return nullptr;
    Text realName = TextOf(name.c_str());
    Text carriable = CarriableName(realName);
    alias.assign(carriable.chars, carriable.length);
    return WithAlias(drive, carriable, realName);
}

}  // namespace

ServedDirectory ServeFirstArgument(const std::vector<std::string>& hostArguments, bool namesAFile) {
    ServedDirectory served;
    served.arguments = hostArguments;
    if (hostArguments.empty()) return served;
    const std::string& path = hostArguments[0];
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return served;
    for (DriveOpener* open : DriveOpeners)
        if (served.drive == nullptr && !namesAFile) served.drive = open(path.c_str(), info, served.problem);
    if (served.drive != nullptr) {
        served.arguments.erase(served.arguments.begin());
    } else if (S_ISREG(info.st_mode) && !CommandLineCarries(path)) {
        served.drive = ServeFolderOfFile(path, served.arguments[0]);
    }
    return served;
}

void ServeDrive(Machine& machine, Drive* drive) {
    delete machine.dos.drive;
    machine.dos.drive = drive;
}
