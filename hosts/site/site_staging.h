// Staging and commit: everything a run makes is written below
// OUTDIR/~staging first, each file the site holds is recorded in the new
// manifest with the hash of what it holds, and at the end, with SIGINT,
// SIGTERM and SIGHUP held back, the staged files move into place, the files
// of the last run that this one does not keep are removed (with folders
// left empty), and the manifest is written. No file the site did not write
// is replaced or removed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/site/site_files.h"
#include "hosts/site/site_manifest.h"

inline constexpr const char* StagingName = "~staging";

struct SitePage;

// True when the folder holds nothing, or nothing but a run's staging folder.
bool EmptyFolder(int fd);

class SiteStaging {
public:
    // old: the last run's manifest, as read and as its text.
    SiteStaging(const std::string& outDir, int outFd, int stagingFd, const Manifest& old,
                const std::string& oldText)
        : outDir_(outDir), outFd_(outFd), site_(outFd), staging_(stagingFd), old_(old), oldText_(oldText) {
        new_.files.reserve(old.files.size());
        new_.pictures.reserve(old.pictures.size());
    }

    // A new file at path (below OUTDIR), written below the staging folder.
    void Stage(const std::string& path, const std::string& bytes);
    // A copy of an input (its hash known): staged unless the last run wrote the same.
    void StageCopy(const std::string& path, const std::string& bytes, const std::string& hash);
    // A copy of the input file open as fd, hashed as it is copied (hash):
    // staged unless the last run wrote the same. 0, or the errno of reading
    // fd (a failure to write is told here).
    int StageCopyOf(const std::string& path, int fd, std::string& hash);
    // A file made from text: staged unless the last run wrote the same.
    void StageText(const std::string& path, const std::string& bytes);
    // The same for many (the pages), hashed and written by several threads.
    void StageTexts(const std::vector<SitePage>& pages);
    // A file staged by someone else (a worker) with what it holds.
    void Staged(const std::string& path, const std::string& hash);
    // What the file at path holds in the new site, staged or not.
    void RecordFile(const std::string& path, const std::string& hash);
    // The last run's file at path stays as it is.
    void Keep(const std::string& path);
    // Every file of the last run that this one has not taken over stays.
    void KeepTheRest();

    // A failure told: the run ends with exit code 1.
    void Fail(const std::string& line);
    // A failure told by someone else (the batch's workers).
    void CountFailure() { ++failures_; }
    // While held, the lines of failures wait, to follow the plan's own
    // problems when they are released.
    void HoldReports() { holding_ = true; }
    void ReleaseReports();
    std::size_t failures() const { return failures_; }
    std::size_t staged() const { return staged_.size(); }
    std::size_t removed() const { return removed_; }

    FolderCache& staging() { return staging_; }
    Manifest& manifest() { return new_; }
    const Manifest& manifest() const { return new_; }
    const Manifest& old() const { return old_; }
    std::string StagedPath(const std::string& path) const { return outDir_ + "/" + StagingName + "/" + path; }

    void Commit();

private:
    bool FilesAsBefore() const;
    void MoveStaged(int from, int to, const std::string& path);
    void Drop(const std::string& path);
    void RemoveOldFiles();

    std::string outDir_;
    int outFd_;
    FolderCache site_;
    FolderCache staging_;
    const Manifest& old_;
    const std::string& oldText_;
    Manifest new_;
    std::vector<std::string> staged_;
    std::size_t failures_ = 0;
    std::size_t removed_ = 0;
    bool filesDiffer_ = false;  // a file was recorded that the last run did not record so
    bool holding_ = false;
    std::vector<std::string> held_;
};
