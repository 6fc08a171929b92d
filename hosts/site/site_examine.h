// The incremental examination: what of the inputs changed since the last
// run, and what each picture's record holds. An input file that is the same
// (its device, inode, size and modification time) keeps its pictures; an
// unchanged pack is planned from the last run's record of its steps and no
// entry of it is read; a changed pack is walked once, for planning and
// examining together, here or by a worker whose result is taken as it
// comes; of a changed file or pack only the pictures whose bytes changed
// are rendered again. The art's copies are staged as they are
// read (a loose file's once its pictures' folder is made).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hosts/site/site_manifest.h"
#include "hosts/site/site_pack_work.h"
#include "hosts/site/site_plan.h"
#include "hosts/site/site_staging.h"

class SiteExamination {
public:
    // oldPictures: the last run's pictures may be kept (the same version made them).
    SiteExamination(SitePlan& plan, bool oldPictures, SiteStaging& staging)
        : plan_(plan), oldPictures_(oldPictures), staging_(staging), old_(staging.old()) {}

    // Plans an unchanged pack job from the last run's record of its steps,
    // its pictures kept: false when it changed (it has to be walked).
    bool ReplayUnchanged(SitePlanner& planner, SitePlanner::PackInPlan& pack);
    // Walks a changed pack here, planning and examining it together (its
    // pictures are rendered with the loose files').
    void WalkPack(SitePlanner& planner, SitePlanner::PackInPlan& pack);
    // The job of a changed pack walked by a worker (site_pack_work.h), its
    // result to go to result below the staging folder.
    SitePackJob PackJobOf(const BatchJob& job, const std::string& result);
    // Plans and records a pack as its worker walked it: the number of its
    // entries whose pictures the worker made.
    std::size_t TakeWalkedPack(SitePlanner& planner, SitePlanner::PackInPlan& pack, const Manifest& walked);
    // Examines every loose file of the plan.
    void ExamineLooseFiles();
    // A record for every picture of the plan (empty until examined).
    void CoverThePlan();
    // A loose file's copy, once its pictures' folder is there (at the latest
    // after rendering).
    void CopyLooseArt(std::size_t picture);

    // What the last run knew of the file at path: 1 a pack, 0 not one, -1
    // not known (it changed, or the last run did not see it).
    int KnownPack(const std::string& path, const struct stat& info) const;

    std::vector<PictureRecord>& records() { return records_; }
    const std::vector<PictureRecord>& records() const { return records_; }
    const std::vector<std::size_t>& toRender() const { return toRender_; }

private:
    PictureRecord& RecordOf(std::size_t picture);
    void Fail(std::size_t picture, const std::string& source, const std::string& why);
    bool Unchanged(const std::string& source, const struct stat& info) const;
    bool CanReplay(const BatchJob& job, const std::vector<PackPlanStep>& steps) const;
    void Replay(SitePlanner& planner, SitePlanner::PackInPlan& pack, const std::vector<PackPlanStep>& steps);
    void Walk(SitePlanner& planner, SitePlanner::PackInPlan& pack, SourceRecord identity);
    bool TakeWalkedEntry(std::size_t picture, const Manifest& walked);
    void TakeWalkedFile(const Manifest& walked, const std::string& path);
    void TakeEntry(PackTreeWalk& walk, const PackStep& step, std::size_t picture, int packError);
    bool CarryOver(std::size_t picture);
    void KeepPicture(std::size_t picture);
    bool CanCarryOver(const std::string& path, const std::string& source, const std::string& entry) const;
    void TakeArt(std::size_t picture, const std::string& bytes);
    bool MadeBefore(std::size_t picture) const;
    void ExamineLooseFile(const std::string& source, std::vector<std::size_t> pictures);

    SitePlan& plan_;
    bool oldPictures_;
    SiteStaging& staging_;
    const Manifest& old_;
    std::vector<PictureRecord> records_;
    std::vector<bool> copyPending_;  // a loose file's copy is still to be made
    std::vector<std::size_t> toRender_;
    // The last run's pictures by their source, made on first use: path and record.
    std::unordered_map<std::string, std::vector<std::pair<std::string, const PictureRecord*>>> oldBySource_;
};
