/*
 * Turns the inputs into a list of jobs, each with its source and the path its pictures take below
 * the output folder. Planner gathers jobs and problems first, walking folders depth first in name
 * order and noting the identity of each file it plans. PlanBatch then settles the output paths:
 * files claim theirs before packs, because a clash between files is a conflict, while a pack's
 * folder can move aside. Nothing is written here; the plan only reports.
 */
#include "hosts/render/batch_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "hosts/render/pack_pictures.h"
#include "packs/pack.h"
#include "packs/pack_walk.h"
#include "platform/hidden_name.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

FileId IdOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string BaseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a path that is not a folder or a regular file cannot be rendered.
std::string NotAFileReason(const struct stat& info) {
    if (S_ISFIFO(info.st_mode)) return "not a regular file (a FIFO)";
    if (S_ISSOCK(info.st_mode)) return "not a regular file (a socket)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "not a regular file (a device)";
    return "not a regular file";
}

// Why stat of a path failed, telling a dangling link from a missing name.
std::string StatFailure(const std::string& path, int error) {
    struct stat link {};
    // stat gives ENOENT both for a missing name and for a link whose target is gone; lstat looks
    // at the link itself. The caller's errno comes in as error, since this lstat may overwrite it.
    if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return "a broken symbolic link";
    if (error == ELOOP) return "a symbolic link loop";
    if (error == ENOENT) return "not found";
    return std::strerror(error);
}

// Fills the plan it is given by reference, so that plan must outlive it. Files and folders are
// compared by device and inode, which hold across different spellings of a path.
class Planner {
public:
    Planner(BatchPlan& plan, bool haveOutDir, FileId outDir, const KnownPack& knownPack)
        : plan_(plan), haveOutDir_(haveOutDir), outDir_(outDir), knownPack_(knownPack) {}

    void AddInput(const std::string& input) {
        struct stat info {};
        if (stat(input.c_str(), &info) != 0) {
            // A path the user named counts as a failure when it cannot be used (skipped is false);
            // Walk marks broken links and special files it merely comes across as skipped.
            plan_.problems.push_back({input, StatFailure(input, errno), false});
        } else if (S_ISDIR(info.st_mode)) {
            if (haveOutDir_ && IdOf(info) == outDir_) {
                plan_.conflicts.push_back(input +
                                          " is the output folder itself: choose another output folder");
                return;
            }
            Walk(input, "", info);
        } else if (S_ISREG(info.st_mode)) {
            AddJob(input, BaseName(input), info);
        } else {
            plan_.problems.push_back({input, NotAFileReason(info), false});
        }
    }

    const std::set<FileId>& inputs() const { return inputIds_; }

private:
    void AddJob(const std::string& source, const std::string& relative, const struct stat& info) {
        inputIds_.insert(IdOf(info));
        int known = knownPack_ ? knownPack_(source, info) : -1;
        // A knownPack_ answer of 1 means a pack and any other answer from 0 up means a plain file;
        // a negative one leaves it open, and only then is the file opened to find out.
        if (known >= 0 ? known == 1 : IsPack(source)) {
            // The pack's pictures go to a folder in its place.
            std::string::size_type slash = relative.rfind('/');
            std::string place = slash == std::string::npos ? "" : relative.substr(0, slash + 1);
            plan_.jobs.push_back({source, place + PackFolderName(relative), true});
        } else {
            // The suffix is added, not swapped in: art/a.ans becomes art/a.ans.png, so a.ans and
            // a.txt in one folder stay apart.
            plan_.jobs.push_back({source, relative + ".png", false});
        }
    }

    static bool IsPack(const std::string& source) {
        int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        PackWalk* walk = StartPackWalk(fd);
        // The descriptor is closed here only when no walk started; otherwise it is left to the
        // walk.
        if (walk == nullptr) close(fd);
        EndPackWalk(walk);
        return walk != nullptr;
    }

    void Walk(const std::string& folder, const std::string& relative, const struct stat& folderInfo) {
        // Also covers overlapping inputs: after a, the input a/b adds nothing. In the other order
        // b's files are named from b, and the walk of a passes over it.
        if (!visited_.insert(IdOf(folderInfo)).second) return;  // reached twice (a bind mount)
        DIR* directory = opendir(folder.c_str());
        if (directory == nullptr) {
            plan_.problems.push_back({folder, std::string("cannot be read: ") + std::strerror(errno), false});
            return;
        }
        std::vector<std::string> names;
        while (dirent* entry = readdir(directory)) {
            if (NameIsHidden(entry->d_name)) continue;  // hidden, and . and ..
            names.push_back(entry->d_name);
        }
        // Closed before the recursion below, so deep trees do not hold one open directory per
        // level.
        closedir(directory);
        // readdir promises no order; sorting keeps the job order, and with it the numbers given to
        // moved packs, the same from run to run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string path = Join(folder, name);
            std::string below = relative.empty() ? name : relative + "/" + name;
            struct stat entry {};
            if (lstat(path.c_str(), &entry) != 0) {
                plan_.problems.push_back({path, std::strerror(errno), false});
                continue;
            }
            bool link = S_ISLNK(entry.st_mode);
            // For a link, entry now describes the target, so the tests below judge that, while
            // link remembers how it was reached.
            if (link && stat(path.c_str(), &entry) != 0) {
                plan_.problems.push_back({path, StatFailure(path, errno), true});
                continue;
            }
            if (S_ISDIR(entry.st_mode)) {
                if (link) continue;  // links to folders are not followed
                if (haveOutDir_ && IdOf(entry) == outDir_) continue;
                Walk(path, below, entry);
            } else if (S_ISREG(entry.st_mode)) {
                AddJob(path, below, entry);
            } else {
                plan_.problems.push_back({path, NotAFileReason(entry), true});
            }
        }
    }

    BatchPlan& plan_;
    bool haveOutDir_;
    FileId outDir_;
    std::set<FileId> visited_;
    std::set<FileId> inputIds_;
    const KnownPack& knownPack_;
};

}  // namespace

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, int outDirFd,
                    const KnownPack& knownPack) {
    BatchPlan plan;
    struct stat outInfo {};
    bool haveOutDir = outDirFd >= 0 && fstat(outDirFd, &outInfo) == 0;
    Planner planner(plan, haveOutDir, IdOf(outInfo), knownPack);
    // All inputs are added before the checks, because byOutput keeps pointers into plan.jobs that
    // a later push_back could invalidate.
    for (const std::string& input : inputs) planner.AddInput(input);

    // The paths the pictures of files take, and every folder above them.
    std::map<std::string, const BatchJob*> byOutput;
    std::set<std::string> taken;
    for (const BatchJob& job : plan.jobs) {
        if (job.pack) continue;
        auto [at, added] = byOutput.emplace(job.output, &job);
        if (!added) {
            plan.conflicts.push_back(JobName(*at->second) + " and " + JobName(job) +
                                     " would both be written as " + Join(outDir, job.output));
            continue;
        }
        // For a/b/c.png this takes a and a/b, so no pack's folder can land on a folder the files
        // use.
        for (std::string::size_type slash = 0; (slash = job.output.find('/', slash)) != std::string::npos;
             ++slash)
            taken.insert(job.output.substr(0, slash));
        taken.insert(job.output);
        // Compared by identity, so an input reached by another path or a hard link is found too. A
        // symbolic link at the output path is compared as itself, not as its target.
        struct stat existing {};
        if (haveOutDir && fstatat(outDirFd, job.output.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            planner.inputs().count(IdOf(existing)) != 0)
            plan.conflicts.push_back(Join(outDir, job.output) + " is an input: its picture would replace it");
    }
    // A pack's folder that another pack or the files need moves aside, as
    // entries of one name do.
    for (BatchJob& job : plan.jobs) {
        if (!job.pack) continue;
        std::string wanted = job.output;
        std::string::size_type nameStart = wanted.rfind('/') + 1;  // 0 without a slash
        // If art/x is taken, art/x~2 is tried, then art/x~3. Each try starts from wanted, so
        // suffixes do not pile up, and the name is fitted to the room the suffix leaves.
        for (int number = 2; taken.count(job.output) != 0; ++number) {
            std::string suffix = "~" + std::to_string(number);
            job.output = wanted.substr(0, nameStart) +
                         FittedUtf8(wanted.substr(nameStart), PackNameRoom - suffix.size()) + suffix;
        }
        taken.insert(job.output);
        if (job.output != wanted)
            plan.movedPacks.push_back(job.source + ": its pictures go to " + Join(outDir, job.output) +
                                      ", as " + Join(outDir, wanted) + " is taken");
    }
    return plan;
}
