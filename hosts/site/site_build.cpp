// The run of the gallery: its folder checked and made, the plan made and
// examined (site_examine.h; changed packs walked here or, with as many of
// them as workers, by the workers, site_pack_work.h), the pictures rendered
// (site_render.h), the pages made (site_pages.h), and everything staged and
// committed (site_staging.h).
#include "hosts/site/site_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "hosts/render/batch.h"
#include "hosts/render/progress_line.h"
#include "hosts/render/stop_signals.h"
#include "hosts/site/site_examine.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_paths.h"
#include "hosts/site/site_records.h"
#include "hosts/site/site_render.h"
#include "hosts/site/site_report.h"
#include "hosts/site/site_viewer.h"

namespace {

constexpr std::size_t MostManifestBytes = 1024u << 20;

bool ReadManifest(int outFd, Manifest& manifest, std::string& text) {
    return ReadWholeFile(outFd, ManifestName, text, MostManifestBytes) == 0 && ParseManifest(text, manifest);
}

// Everything of the plan the pages show, as one digest, in the plan's tree
// order (the same plan, the same digest).
std::string PlanDigest(const SitePlan& plan, bool withViewer) {
    std::string all = withViewer ? "viewer\n" : "\n";
    TreeOrder order = TreeOrderOf(plan);
    for (std::size_t index : order.containers) {
        const SiteContainer& c = plan.containers[index];
        all += c.path + '\0' + c.name + '\0' + c.problem + '\0' + (c.pack ? "p" : "f") + '\0';
        for (std::size_t child : c.containers) all += plan.containers[child].path + '\0';
        all += '\n';
        for (std::size_t p : c.pictures) {
            const SitePicture& picture = plan.pictures[p];
            all += picture.path + '\0' + picture.name + '\0' + picture.fileName + '\n';
        }
    }
    return HashHex(all);
}

// A changed pack: planned once it is walked, here or by a worker.
struct ChangedPack {
    BatchJob job;
    SitePlanner::PackInPlan planning;
    std::uint64_t bytes = 0;
    std::size_t work = NoIndex;  // its worker's job among the work, when a worker walks it
};

class SiteRun {
public:
    SiteRun(const SiteOptions& options, const Manifest& old, const std::string& oldText, int outFd,
            int outDirFd, int stagingFd)
        : options_(options),
          outDirFd_(outDirFd),
          stagingFd_(stagingFd),
          staging_(options.outDir, outFd, stagingFd, old, oldText),
          oldPictures_(!oldText.empty() && old.version == TESSARIN_VERSION),
          planner_(plan_),
          examination_(plan_, oldPictures_, staging_) {}

    // Exit code 2 when the plan has conflicts (nothing is committed).
    int Run();

private:
    void Plan();
    void ReportProblems();
    void WalkChangedPacks();
    int Render();
    void QueuePicture(std::size_t picture);
    void TakeFinishedPacks();
    void WalkLeftPacks();
    void CollectPictures(std::size_t picture);
    bool PagesAsBefore() const;

    const SiteOptions& options_;
    int outDirFd_;
    int stagingFd_;
    SiteStaging staging_;
    bool oldPictures_;
    SitePlan plan_;
    SitePlanner planner_;
    SiteExamination examination_;
    std::deque<ChangedPack> changed_;
    std::size_t problemsTold_ = 0;              // of plan_.problems
    std::vector<SiteWork> work_;                // every job of the workers, in the order handed out
    std::vector<SiteRendered> rendered_;        // each job's
    std::vector<bool> finished_;                // each job's workers are done with it
    std::vector<std::size_t> pictureOf_;        // each job's picture (NoIndex: a pack's)
    std::size_t queued_ = 0;                    // of the examination's pictures to render
    std::map<std::size_t, std::size_t> jobOf_;  // the job of each picture rendered on its own
    std::size_t nextTaken_ = 0;                 // of changed_: the first not yet planned
    std::vector<std::size_t> walkHere_;         // of changed_: left without a worker's result
    std::size_t renderedCount_ = 0;             // pictures made
};

void SiteRun::Plan() {
    auto knownPack = [&](const std::string& path, const struct stat& info) {
        return examination_.KnownPack(path, info);
    };
    auto packSteps = [&](SitePlanner::PackInPlan& pack) {
        if (examination_.ReplayUnchanged(planner_, pack)) return;
        struct stat info {};
        std::uint64_t bytes = stat(pack.job->source.c_str(), &info) == 0 ? info.st_size : 0;
        changed_.push_back({*pack.job, pack, bytes, NoIndex});
        changed_.back().planning.job = &changed_.back().job;
    };
    for (const std::string& input : options_.inputs)
        planner_.AddInput(input, options_.outDir, outDirFd_, knownPack, packSteps);
}

void SiteRun::ReportProblems() {
    for (; problemsTold_ < plan_.problems.size(); ++problemsTold_) {
        const SiteProblem& problem = plan_.problems[problemsTold_];
        Report(problem.text);
        if (!problem.skipped) staging_.CountFailure();
    }
}

// The changed packs: with as many packs as workers, each walked whole by a
// worker (its share of the bytes no more than even), so that packs are read
// in parallel; the others here, their entries handed to the workers.
void SiteRun::WalkChangedPacks() {
    std::uint64_t total = 0;
    for (const ChangedPack& pack : changed_) total += pack.bytes;
    std::size_t workers = WorkersFor(options_.jobs);
    for (ChangedPack& pack : changed_) {
        if (WalkedWhole(pack.bytes, total, changed_.size(), workers)) {
            std::string result = std::string(WalkResultsName) + "/" + std::to_string(work_.size()) + ".tsv";
            pack.work = work_.size();
            work_.push_back({{}, examination_.PackJobOf(pack.job, result), true});
            continue;
        }
        examination_.WalkPack(planner_, pack.planning);
        ReportProblems();
    }
}

// The pictures of the files and entries examined here since the last call,
// and the packs given to workers since, by the batch's workers. Each pack a
// worker walked is planned as soon as it and every pack before it are done,
// while the workers go on; what that tells waits for the batch's end.
int SiteRun::Render() {
    while (queued_ < examination_.toRender().size()) QueuePicture(examination_.toRender()[queued_++]);
    std::size_t next = rendered_.size();
    if (work_.size() == next) return 0;
    rendered_.resize(work_.size());
    finished_.resize(work_.size(), false);
    std::vector<SiteWork> batch(work_.begin() + static_cast<std::ptrdiff_t>(next), work_.end());
    std::vector<SiteRendered> results;
    staging_.HoldReports();
    int code = RenderSitePictures(options_.outDir + "/" + StagingName, options_.jobs, batch, results,
                                  [&](std::size_t job) {
                                      rendered_[next + job] = results[job];
                                      finished_[next + job] = true;
                                      // A loose file's copy, once its pictures' folder is there.
                                      std::size_t at = next + job;
                                      if (at < pictureOf_.size() && pictureOf_[at] != NoIndex)
                                          examination_.CopyLooseArt(pictureOf_[at]);
                                      TakeFinishedPacks();
                                  });
    for (std::size_t job = 0; job < batch.size(); ++job) {
        rendered_[next + job] = results[job];
        finished_[next + job] = true;
    }
    TakeFinishedPacks();
    staging_.ReleaseReports();
    ReportProblems();
    return code;
}

void SiteRun::QueuePicture(std::size_t index) {
    const SitePicture& picture = plan_.pictures[index];
    EntryKind kind = static_cast<EntryKind>(examination_.records()[index].kind);
    if (!KindHasPictures(kind)) return;
    std::string art = picture.entry.empty() ? picture.source : staging_.StagedPath(ArtCopyPath(picture));
    jobOf_[index] = work_.size();
    pictureOf_.resize(work_.size() + 1, NoIndex);
    pictureOf_[work_.size()] = index;
    work_.push_back({{art, "art/" + picture.path, kind}, {}, false});
}

// The packs the workers have walked, in input order as far as each is done:
// planned and recorded from their results. A pack whose worker left no
// result (it was stopped) is walked here later.
void SiteRun::TakeFinishedPacks() {
    for (; nextTaken_ < changed_.size(); ++nextTaken_) {
        ChangedPack& pack = changed_[nextTaken_];
        if (pack.work == NoIndex) continue;
        if (pack.work >= finished_.size() || !finished_[pack.work]) return;
        Manifest walked;
        if (rendered_[pack.work].made && ReadSitePackResult(stagingFd_, work_[pack.work].pack.result, walked))
            renderedCount_ += examination_.TakeWalkedPack(planner_, pack.planning, walked);
        else
            walkHere_.push_back(nextTaken_);
    }
}

// The packs no worker could walk, walked here, what their workers wrote
// cleared first, and their pictures rendered.
void SiteRun::WalkLeftPacks() {
    RemoveTree(stagingFd_, WalkResultsName);
    if (walkHere_.empty()) return;
    staging_.staging().Clear();
    for (std::size_t left : walkHere_) {
        ChangedPack& pack = changed_[left];
        RemoveTree(stagingFd_, "art/" + SitePath(pack.job.output));
        examination_.WalkPack(planner_, pack.planning);
        ReportProblems();
    }
    walkHere_.clear();
    Render();
}

// The sizes of the pictures made of one picture's art, and what the page
// needs besides; when they were not made, none of them goes into the site,
// so that no file is there that the manifest does not name (the batch has
// said why on standard error).
void SiteRun::CollectPictures(std::size_t index) {
    PictureRecord& record = examination_.records()[index];
    std::vector<std::string> names = PictureNamesOf(static_cast<EntryKind>(record.kind));
    if (names.empty()) return;
    auto job = jobOf_.find(index);
    const SiteRendered& made = rendered_[job->second];
    std::string folder = "art/" + plan_.pictures[index].path;
    if (!TakePictures(staging_.staging().Open(folder, false), made.made, made.reason, made.detail, record)) {
        staging_.CountFailure();
        return;
    }
    for (const std::string& name : names)
        staging_.Staged(folder + "/" + name, PictureFileHash(record.hash, name));
}

// Nothing shown has changed: the same plan, every picture as it was.
bool SiteRun::PagesAsBefore() const {
    const Manifest& old = staging_.old();
    const std::vector<PictureRecord>& records = examination_.records();
    if (!oldPictures_ || !examination_.toRender().empty() || staging_.manifest().plan != old.plan ||
        old.pictures.size() != plan_.pictures.size())
        return false;
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i) {
        auto found = old.pictures.find(plan_.pictures[i].path);
        if (found == old.pictures.end() || found->second != records[i]) return false;
    }
    return true;
}

int SiteRun::Run() {
    double start = SecondsNow();
    staging_.HoldReports();
    Plan();
    if (!plan_.conflicts.empty()) {
        for (const std::string& conflict : plan_.conflicts) Report(conflict);
        Report("nothing written");
        return 2;
    }
    ReportProblems();
    staging_.ReleaseReports();
    if (StopSignal() != 0) return 128 + StopSignal();
    WalkChangedPacks();
    examination_.CoverThePlan();
    examination_.ExamineLooseFiles();
    if (StopSignal() != 0) return 128 + StopSignal();
    int code = Render();
    if (code > 128) return code;
    if (StopSignal() != 0) return 128 + StopSignal();
    WalkLeftPacks();
    if (StopSignal() != 0) return 128 + StopSignal();
    // Places the walks of packs met twice (an inner pack's folder and an
    // entry's) are refused as the plan's are, with nothing written.
    if (!plan_.conflicts.empty()) {
        for (const std::string& conflict : plan_.conflicts) Report(conflict);
        Report("nothing written");
        return 2;
    }
    examination_.CoverThePlan();
    for (std::size_t index : examination_.toRender()) examination_.CopyLooseArt(index);
    for (std::size_t index : examination_.toRender()) CollectPictures(index);
    Manifest& fresh = staging_.manifest();
    fresh.version = TESSARIN_VERSION;
    fresh.plan = PlanDigest(plan_, !options_.viewerDir.empty());
    std::vector<PictureRecord>& records = examination_.records();
    if (PagesAsBefore()) {
        // Every page stays: the files the last run wrote and this one did
        // not take over are its pages and their index.
        staging_.KeepTheRest();
    } else {
        staging_.StageTexts(MakeSitePages(plan_, records, !options_.viewerDir.empty()));
    }
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i)
        fresh.pictures.emplace(plan_.pictures[i].path, std::move(records[i]));
    StageSiteAssets(staging_, options_.assetsDir, options_.viewerDir);
    if (StopSignal() != 0) return 128 + StopSignal();
    staging_.Commit();
    std::printf(
        "site %s: %zu entries in %zu folders and packs, %zu rendered, %zu files written, %zu removed in "
        "%.2f s\n",
        options_.outDir.c_str(), plan_.pictures.size(), plan_.containers.size(),
        renderedCount_ + jobOf_.size(), staging_.staged(), staging_.removed(), SecondsNow() - start);
    std::fflush(stdout);
    return staging_.failures() == 0 ? 0 : 1;
}

// What a run reads and makes.
struct KeptRecords {
    Manifest old;
    std::string oldText;
    std::unique_ptr<SiteRun> run;
};

// The site's folder, made when missing (made tells so); -1 when it cannot
// be used.
int OpenSiteFolder(const std::string& outDir, bool& made) {
    made = false;
    struct stat info {};
    if (stat(outDir.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        Report("the site's folder " + outDir + " is not a folder");
        return -1;
    }
    int outFd = open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outFd >= 0) {
        if (faccessat(outFd, ManifestName, F_OK, 0) == 0 || EmptyFolder(outFd)) return outFd;
        Report(outDir + " holds files but no site made by tessarin-render: choose an empty or new folder");
        close(outFd);
        return -1;
    }
    if (mkdir(outDir.c_str(), 0755) != 0 ||
        (outFd = open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
        Report("cannot make the site's folder " + outDir + ": " + std::strerror(errno));
        return -1;
    }
    made = true;
    return outFd;
}

}  // namespace

int RunSite(const SiteOptions& options) {
    if (!OutputApart(options.outDir, options.inputs)) return 2;
    bool made = false;
    int outFd = OpenSiteFolder(options.outDir, made);
    if (outFd < 0) return 1;
    // The records of a whole archive are a few hundred thousand small
    // blocks. The process ends after the run and gives them back at once,
    // where freeing them one by one would cost a fifth of a run that changes
    // nothing: they are left in place, reachable until then.
    static auto& kept = *new std::vector<std::unique_ptr<KeptRecords>>;
    kept.push_back(std::make_unique<KeptRecords>());
    Manifest& old = kept.back()->old;
    std::string& oldText = kept.back()->oldText;
    if (!ReadManifest(outFd, old, oldText)) {
        old = Manifest();
        oldText.clear();
    }
    CatchStopSignals();
    RemoveTree(outFd, StagingName);
    int stagingFd = -1;
    if (mkdirat(outFd, StagingName, 0755) != 0 ||
        (stagingFd = openat(outFd, StagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
        Report("cannot write in " + options.outDir + ": " + std::strerror(errno));
        close(outFd);
        return 1;
    }
    kept.back()->run = std::make_unique<SiteRun>(options, old, oldText, outFd, made ? -1 : outFd, stagingFd);
    int code = kept.back()->run->Run();
    close(stagingFd);
    if (code >= 128 || code == 2) RemoveTree(outFd, StagingName);
    if (code >= 128) std::printf("interrupted: the site %s is as it was\n", options.outDir.c_str());
    close(outFd);
    // Nothing was written: a folder this run made goes too.
    if (code == 2 && made) rmdir(options.outDir.c_str());
    return code;
}
