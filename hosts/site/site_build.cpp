// The run of the gallery: its folder checked and made, the plan made and
// examined (site_examine.h), the pictures rendered (site_render.h), the
// pages made (site_pages.h), and everything staged and committed
// (site_staging.h).
#include "hosts/site/site_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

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

// Everything of the plan the pages show, as one digest.
std::string PlanDigest(const SitePlan& plan, bool withViewer) {
    std::string all = withViewer ? "viewer\n" : "\n";
    for (const SiteContainer& c : plan.containers) {
        all += c.path + '\0' + c.name + '\0' + c.problem + '\0' + (c.pack ? "p" : "f") + '\0';
        for (std::size_t child : c.containers) all += std::to_string(child) + ',';
        all += '\n';
    }
    for (const SitePicture& p : plan.pictures)
        all += p.path + '\0' + p.name + '\0' + p.fileName + '\0' + std::to_string(p.container) + '\n';
    return HashHex(all);
}

class SiteRun {
public:
    SiteRun(const SiteOptions& options, const Manifest& old, const std::string& oldText, int outFd,
            int outDirFd, int stagingFd)
        : options_(options),
          outDirFd_(outDirFd),
          staging_(options.outDir, outFd, stagingFd, old, oldText),
          oldPictures_(!oldText.empty() && old.version == TESSARIN_VERSION),
          examination_(plan_, oldPictures_, staging_) {}

    // Exit code 2 when the plan has conflicts (nothing is committed).
    int Run();

private:
    void Plan();
    int Render();
    void CollectPictures(std::size_t picture);
    bool PagesAsBefore() const;

    const SiteOptions& options_;
    int outDirFd_;
    SiteStaging staging_;
    bool oldPictures_;
    SitePlan plan_;
    SiteExamination examination_;
    std::map<std::size_t, std::size_t> jobOf_;  // the render job of each picture rendered
    std::vector<std::size_t> pictureOf_;        // each job's picture
    std::vector<SiteRendered> rendered_;        // each job's
};

void SiteRun::Plan() {
    auto knownPack = [&](const std::string& path, const struct stat& info) {
        return examination_.KnownPack(path, info);
    };
    SitePlanner planner(plan_);
    auto packSteps = [&](SitePlanner::PackInPlan& pack) { examination_.PlanPack(planner, pack); };
    for (const std::string& input : options_.inputs)
        planner.AddInput(input, options_.outDir, outDirFd_, knownPack, packSteps);
}

int SiteRun::Render() {
    std::vector<SitePictureJob> work;
    const std::vector<std::size_t>& toRender = examination_.toRender();
    for (std::size_t index : toRender) {
        const SitePicture& picture = plan_.pictures[index];
        EntryKind kind = static_cast<EntryKind>(examination_.records()[index].kind);
        if (!KindHasPictures(kind)) continue;
        std::string art = picture.entry.empty() ? picture.source : staging_.StagedPath(ArtCopyPath(picture));
        work.push_back({art, "art/" + picture.path, kind});
        jobOf_[index] = work.size() - 1;
        pictureOf_.push_back(index);
    }
    if (work.empty()) return 0;
    // Copies are made while the workers render, each once its pictures'
    // folder is there.
    return RenderSitePictures(options_.outDir + "/" + StagingName, options_.jobs, work, rendered_,
                              [&](std::size_t job) { examination_.CopyLooseArt(pictureOf_[job]); });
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
    int fd = staging_.staging().Open(folder, false);
    int* sizes[][2] = {{&record.smallWidth, &record.smallHeight},
                       {&record.normalWidth, &record.normalHeight},
                       {&record.pieceWidth, &record.pieceHeight}};
    bool read = made.made && fd >= 0;
    for (std::size_t i = 0; i < names.size() && read; ++i)
        read = PictureSize(fd, names[i], *sizes[i][0], *sizes[i][1]);
    if (!read) {
        for (const std::string& name : names)
            if (fd >= 0) unlinkat(fd, name.c_str(), 0);
        for (auto& size : sizes) *size[0] = *size[1] = 0;
        record.problem = made.reason.empty() ? "the program could not show it" : made.reason;
        staging_.CountFailure();
        return;
    }
    if (made.detail.imageWidth > 0) {
        record.normalWidth = made.detail.imageWidth;
        record.normalHeight = made.detail.imageHeight;
    }
    record.pieceNotes = made.detail.pieceNotes;
    for (const std::string& name : names)
        staging_.Staged(folder + "/" + name, record.hash + "-" + name.substr(1, name.size() - 5));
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
    for (const SiteProblem& problem : plan_.problems) {
        Report(problem.text);
        if (!problem.skipped) staging_.CountFailure();
    }
    staging_.ReleaseReports();
    Manifest& fresh = staging_.manifest();
    fresh.version = TESSARIN_VERSION;
    fresh.plan = PlanDigest(plan_, !options_.viewerDir.empty());
    examination_.CoverThePlan();
    if (StopSignal() != 0) return 128 + StopSignal();
    examination_.ExamineLooseFiles();
    if (StopSignal() != 0) return 128 + StopSignal();
    int code = Render();
    if (code > 128) return code;
    if (StopSignal() != 0) return 128 + StopSignal();
    for (std::size_t index : examination_.toRender()) examination_.CopyLooseArt(index);
    for (std::size_t index : examination_.toRender()) CollectPictures(index);
    std::vector<PictureRecord>& records = examination_.records();
    if (PagesAsBefore()) {
        // Every page stays: the files the last run wrote and this one did
        // not take over are its pages and their index.
        staging_.KeepTheRest();
    } else {
        for (const SitePage& page : MakeSitePages(plan_, records, !options_.viewerDir.empty()))
            staging_.StageText(page.path, page.html);
    }
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i)
        fresh.pictures.emplace(plan_.pictures[i].path, std::move(records[i]));
    StageSiteAssets(staging_, options_.assetsDir, options_.viewerDir);
    if (StopSignal() != 0) return 128 + StopSignal();
    staging_.Commit();
    std::printf(
        "site %s: %zu entries in %zu folders and packs, %zu rendered, %zu files written, %zu removed in "
        "%.2f s\n",
        options_.outDir.c_str(), plan_.pictures.size(), plan_.containers.size(), pictureOf_.size(),
        staging_.staged(), staging_.removed(), SecondsNow() - start);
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
