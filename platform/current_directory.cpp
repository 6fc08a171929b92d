#include "platform/current_directory.h"

#include <sys/stat.h>

#include "platform/drive.h"

// The kinds of drive a path can name, each in a file of its own, tried in
// this order.
DriveOpener OpenFolderDrive, OpenPackDrive;
constexpr DriveOpener* DriveOpeners[] = {OpenFolderDrive, OpenPackDrive};

ServedDirectory ServeFirstArgument(Machine& machine) {
    DosState& dos = machine.dos;
    ServedDirectory served;
    if (dos.argumentCount < 2) return served;
    const char* path = dos.arguments[1];
    struct stat info;
    if (stat(path, &info) != 0) return served;
    Drive* drive = nullptr;
    for (DriveOpener* open : DriveOpeners)
        if (drive == nullptr) drive = open(path, info, served.problem);
    if (drive == nullptr) return served;
    ServeDrive(machine, drive);
    served.served = true;
    // The served argument now stands where the program's own name stood,
    // which the command tail leaves out.
    dos.arguments += 1;
    dos.argumentCount -= 1;
    return served;
}

void ServeDrive(Machine& machine, Drive* drive) {
    delete machine.dos.drive;
    machine.dos.drive = drive;
}
