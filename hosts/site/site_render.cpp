/*
 * Runs the gallery's work list through the batch's workers. One batch job is planned for each
 * item, makeJob does the work in a worker, and the answers are matched to their items by output
 * path.
 */
#include "hosts/site/site_render.h"

#include <map>

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"

int RenderSitePictures(const std::string& stagingDir, int jobs, const std::vector<SiteWork>& work,
                       std::vector<SiteRendered>& results, const std::function<void(std::size_t job)>& done) {
    BatchPlan plan;
    std::map<std::string, std::size_t> byFolder;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const SiteWork& w = work[i];
        // A pack's job is known by its result's place.
        const std::string& output = w.walksPack ? w.pack.result : w.picture.folder;
        plan.jobs.push_back({w.walksPack ? w.pack.source : w.picture.art, output, false, nullptr});
        // Outputs must differ between items: two alike would leave one entry, with the later
        // index.
        byFolder[output] = i;
    }
    results.assign(work.size(), SiteRendered{});
    BatchOptions options;
    options.outDir = stagingDir;
    options.jobs = jobs;
    options.summary = false;  // the site says its own
    // The job number indexes work directly, because plan.jobs was filled in the same order.
    options.makeJob = [&work, &stagingDir](std::size_t job, int stagingFd) {
        const SiteWork& w = work[job];
        return w.walksPack ? ExamineSitePack(w.pack, stagingDir, stagingFd)
                           : MakeSitePictures(w.picture, stagingFd);
    };
    return RunPlannedBatch(options, plan, [&](const BatchPicture& picture) {
        auto found = byFolder.find(picture.output);
        if (found == byFolder.end()) return;
        // Stored before done is called, so that the callback can already read the result.
        results[found->second] = {picture.rendered, picture.reason, DecodePictureDetail(picture.detail)};
        done(found->second);
    });
}
