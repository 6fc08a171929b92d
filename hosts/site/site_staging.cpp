/*
 * Builds the next state of an output folder beside the current one, then puts it in place. The
 * staging methods compare hashes with the last run's manifest, old_, so that unchanged content
 * leaves the site's file alone, and gather the outcome in new_. Commit comes last: it moves what
 * was staged, deletes old files that new_ does not list, and writes new_ as the manifest. A file
 * of the last run that was neither recorded nor kept by then is therefore removed. This
 * bookkeeping has no lock, so StageTexts touches it only after its threads have ended.
 */
#include "hosts/site/site_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "hosts/site/site_pages.h"
#include "hosts/site/site_report.h"
#include "hosts/site/site_text.h"
#include "hosts/site/site_threads.h"

// fdopendir takes over the descriptor it is given and closedir closes it, so a copy is read and fd
// stays open for the caller. A folder that cannot be listed counts as not empty.
bool EmptyFolder(int fd) {
    int copy = dup(fd);
    DIR* directory = copy < 0 ? nullptr : fdopendir(copy);
    if (directory == nullptr) return false;
    bool empty = true;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != StagingName) empty = false;
    }
    closedir(directory);
    return empty;
}

// The failure is counted at once even when its line has to wait, so failures() is right before
// ReleaseReports runs.
void SiteStaging::Fail(const std::string& line) {
    if (holding_)
        held_.push_back(line);
    else
        Report(line);
    ++failures_;
}

void SiteStaging::ReleaseReports() {
    holding_ = false;
    for (const std::string& line : held_) Report(line);
    held_.clear();
}

void SiteStaging::Stage(const std::string& path, const std::string& bytes) {
    int error = WriteNewFileBelow(staging_, path, bytes);
    if (error != 0) {
        Fail("cannot write " + StagedPath(path) + ": " + std::strerror(error));
        return;
    }
    staged_.push_back(path);
}

// The hash is taken from the caller and not checked against bytes. When it equals the recorded
// one, nothing is written, but the path must still enter new_, or RemoveOldFiles would delete the
// site's file.
void SiteStaging::StageCopy(const std::string& path, const std::string& bytes, const std::string& hash) {
    auto found = old_.files.find(path);
    if (found != old_.files.end() && found->second == hash) {
        Keep(path);
        return;
    }
    Stage(path, bytes);
    RecordFile(path, hash);
}

// The hash is known only once the whole file has been copied, so the copy is made first and judged
// afterwards. A write failure is reported here and returns 0, so that the caller does not report
// it again.
int SiteStaging::StageCopyOf(const std::string& path, int fd, std::string& hash) {
    bool readError = false;
    int error = CopyNewFileBelow(staging_, path, fd, hash, readError);
    if (readError) return error;
    if (error != 0) {
        Fail("cannot write " + StagedPath(path) + ": " + std::strerror(error));
        return 0;
    }
    auto found = old_.files.find(path);
    if (found != old_.files.end() && found->second == hash) {
        std::string folder;
        std::string name;
        SplitLast(path, folder, name);
        // The copy turned out to be the same as the site's file. It has to leave the staging
        // folder, because MoveStaged moves whatever it finds there, not what staged_ lists.
        unlinkat(staging_.Open(folder, false), name.c_str(), 0);
        Keep(path);
        return 0;
    }
    staged_.push_back(path);
    RecordFile(path, hash);
    return 0;
}

void SiteStaging::StageText(const std::string& path, const std::string& bytes) {
    std::string hash = HashHex(bytes);
    auto found = old_.files.find(path);
    if (found == old_.files.end() || found->second != hash) Stage(path, bytes);
    // Recorded whether written or not: an unchanged page has to be in new_ to survive
    // RemoveOldFiles.
    RecordFile(path, hash);
}

// Threads take the next page from a shared counter, so a few long pages do not hold up a fixed
// share. Each result goes into the slot of its page, which no other thread writes, and old_ is
// only read.
void SiteStaging::StageTexts(const std::vector<SitePage>& pages) {
    std::vector<std::string> hashes(pages.size());
    std::vector<int> errors(pages.size(), -1);  // -1: not written, the last run's is the same
    std::atomic<std::size_t> next{0};
    auto stage = [&]() {
        FolderCache folders(staging_.Open("", false));
        for (std::size_t i; (i = next.fetch_add(1)) < pages.size();) {
            hashes[i] = HashHex(pages[i].html);
            auto found = old_.files.find(pages[i].path);
            if (found == old_.files.end() || found->second != hashes[i])
                errors[i] = WriteNewFileBelow(folders, pages[i].path, pages[i].html);
        }
    };
    std::vector<std::thread> threads;
    unsigned count = SiteThreads();
    for (unsigned t = 1; t < count; ++t) threads.emplace_back(stage);
    // This thread works too, so a count of 4 starts three others.
    stage();
    for (std::thread& thread : threads) thread.join();
    // staged_, new_ and the failure count are not guarded, so they change only here, after the
    // joins. Going by index also keeps the failures in page order, whichever thread met them.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (errors[i] > 0)
            Fail("cannot write " + StagedPath(pages[i].path) + ": " + std::strerror(errors[i]));
        if (errors[i] == 0) staged_.push_back(pages[i].path);
        RecordFile(pages[i].path, hashes[i]);
    }
}

void SiteStaging::Staged(const std::string& path, const std::string& hash) {
    staged_.push_back(path);
    RecordFile(path, hash);
}

// filesDiffer_ is only ever set, never cleared: one new path or changed hash is enough for Commit
// to look for old files and write the manifest.
void SiteStaging::RecordFile(const std::string& path, const std::string& hash) {
    auto found = old_.files.find(path);
    if (found == old_.files.end() || found->second != hash) filesDiffer_ = true;
    new_.files[path] = hash;
}

// Does nothing for a path the last run did not record. The old hash is carried over, so
// filesDiffer_ stays as it was.
void SiteStaging::Keep(const std::string& path) {
    auto found = old_.files.find(path);
    if (found != old_.files.end()) new_.files[path] = found->second;
}

void SiteStaging::KeepTheRest() {
    // emplace leaves a path that is already there alone, so hashes recorded by this run win over
    // the old ones.
    for (const auto& [path, hash] : old_.files) new_.files.emplace(path, hash);
}

// The files below path no longer belong to the new site.
void SiteStaging::Drop(const std::string& path) {
    for (auto it = new_.files.begin(); it != new_.files.end();) {
        const std::string& file = it->first;
        // The match must end at a part boundary: dropping "art/a" takes "art/a" and "art/a/x.txt"
        // but not "art/ab".
        bool below = file.compare(0, path.size(), path) == 0 &&
                     (file.size() == path.size() || file[path.size()] == '/');
        it = below ? new_.files.erase(it) : std::next(it);
    }
    // Forces the manifest to be written, since new_ no longer holds what was recorded.
    filesDiffer_ = true;
    ++failures_;
}

// Moves what the staging folder from holds into the site's folder to (both
// at path): a name the site does not have yet moves whole, a folder with
// everything below it in one rename; a folder both have is merged; a file
// replaces the site's only when the site made that one.
void SiteStaging::MoveStaged(int from, int to, const std::string& path) {
    int listing = dup(from);
    DIR* directory = listing < 0 ? nullptr : fdopendir(listing);
    if (directory == nullptr) {
        if (listing >= 0) close(listing);
        return;
    }
    // The names are gathered before anything moves, because renaming entries out of a folder while
    // readdir walks it can upset the listing.
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    for (const std::string& name : names) {
        std::string below = path.empty() ? name : path + "/" + name;
        struct stat staged {};
        struct stat there {};
        if (fstatat(from, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Links are not followed, so even a link that points nowhere counts as taken and is not
        // written through.
        bool taken = fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        std::string refusal;
        // The old manifest is the proof of ownership: an existing "a/b.txt" is replaced only if
        // old_ lists "a/b.txt". The rename swaps the file in one step, so a reader sees the old
        // content or the new, never half of it.
        if (!taken || (S_ISREG(staged.st_mode) && old_.files.count(below) != 0)) {
            if (renameat(from, name.c_str(), to, name.c_str()) != 0) refusal = std::strerror(errno);
        } else if (S_ISDIR(staged.st_mode) && S_ISDIR(there.st_mode)) {
            int inner = openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int outer = openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0 && outer >= 0) MoveStaged(inner, outer, below);
            if (inner >= 0) close(inner);
            if (outer >= 0) close(outer);
        } else {
            refusal = "something the site did not make is there";
        }
        if (refusal.empty()) continue;
        Report("will not write " + outDir_ + "/" + below + ": " + refusal);
        // Without this the manifest would claim a file the site did not write, and the next run
        // would feel free to replace or remove it.
        Drop(below);
    }
}

// Every file of the new site is one the last run recorded so, and there are
// as many: the same files (each one put there is the last run's or recorded
// against it).
bool SiteStaging::FilesAsBefore() const { return !filesDiffer_ && new_.files.size() == old_.files.size(); }

// The last run's files that this one does not keep, and folders left empty.
void SiteStaging::RemoveOldFiles() {
    if (FilesAsBefore()) return;
    for (const auto& [path, hash] : old_.files) {
        if (new_.files.count(path) != 0) continue;
        std::string folder;
        std::string name;
        SplitLast(path, folder, name);
        int fd = site_.Open(folder, false);
        if (fd >= 0 && unlinkat(fd, name.c_str(), 0) == 0) ++removed_;
        // Climbs from the file's folder towards the root, removing folders as it goes.
        // AT_REMOVEDIR fails on a folder that still holds something, which ends the climb, so
        // folders with other people's files stay.
        while (!folder.empty()) {
            std::string parent;
            SplitLast(folder, parent, name);
            site_.Clear();
            int parentFd = site_.Open(parent, false);
            if (parentFd < 0 || unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) break;
            folder = parent;
        }
    }
}

// The order matters: MoveStaged may drop paths from new_, so the old files and the manifest are
// dealt with only after it.
void SiteStaging::Commit() {
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &before);
    staging_.Clear();
    site_.Clear();
    int stagingFd = openat(outFd_, StagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stagingFd >= 0) {
        MoveStaged(stagingFd, outFd_, "");
        close(stagingFd);
    }
    RemoveOldFiles();
    // The same record, parsed from the last run's text, is that text.
    bool same = !oldText_.empty() && FilesAsBefore() && new_.version == old_.version &&
                new_.plan == old_.plan && new_.sources == old_.sources && new_.packSteps == old_.packSteps &&
                new_.pictures == old_.pictures;
    // An unchanged record is not written again, so the manifest file is left untouched by a run
    // that changed nothing.
    int error = same ? 0 : WriteFileBelow(site_, ManifestName, FormatManifest(new_));
    if (error != 0) Fail(std::string("cannot write the site's manifest: ") + std::strerror(error));
    // Takes along whatever was refused a place in the site.
    RemoveTree(outFd_, StagingName);
    // A signal that came in the meantime is delivered here, when the manifest has already been
    // dealt with.
    sigprocmask(SIG_SETMASK, &before, nullptr);
}
