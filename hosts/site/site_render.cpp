#include "hosts/site/site_render.h"

#include <map>

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"

int RenderSitePictures(const std::string& outDir, int jobs, const std::vector<SitePictureJob>& work,
                       std::vector<SiteRendered>& results, const std::function<void(std::size_t job)>& done) {
    BatchPlan plan;
    std::map<std::string, std::size_t> byFolder;
    for (std::size_t i = 0; i < work.size(); ++i) {
        plan.jobs.push_back({work[i].art, work[i].folder, false, nullptr});
        byFolder[work[i].folder] = i;
    }
    results.assign(work.size(), SiteRendered{});
    BatchOptions options;
    options.outDir = outDir;
    options.jobs = jobs;
    options.summary = false;  // the site says its own
    options.makeJob = [&work](std::size_t job, int outDirFd) {
        return MakeSitePictures(work[job], outDirFd);
    };
    return RunPlannedBatch(options, plan, [&](const BatchPicture& picture) {
        auto found = byFolder.find(picture.output);
        if (found == byFolder.end()) return;
        results[found->second] = {picture.rendered, picture.reason, DecodePictureDetail(picture.detail)};
        done(found->second);
    });
}
