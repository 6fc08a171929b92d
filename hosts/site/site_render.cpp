#include "hosts/site/site_render.h"

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"

int RenderSitePictures(const std::string& outDir, int jobs, const std::vector<SiteRenderJob>& work,
                       std::map<std::string, std::string>& failures,
                       const std::function<void(std::size_t job)>& thumbnailDone) {
    PictureOptions small;
    small.crop = true;
    small.hasMode = true;
    small.mode = "small";
    PictureOptions normal;
    normal.crop = true;
    // Each file's thumbnail, then its picture: one batch for both.
    BatchPlan plan;
    std::map<std::string, std::size_t> thumbnails;
    for (std::size_t i = 0; i < work.size(); ++i) {
        plan.jobs.push_back({work[i].source, work[i].thumbnail, false, &small});
        plan.jobs.push_back({work[i].source, work[i].picture, false, &normal});
        thumbnails[work[i].thumbnail] = i;
    }
    BatchOptions options;
    options.outDir = outDir;
    options.jobs = jobs;
    options.summary = false;  // the site says its own
    return RunPlannedBatch(options, plan, [&](const BatchPicture& picture) {
        if (!picture.rendered) failures[picture.output] = picture.reason;
        auto thumbnail = thumbnails.find(picture.output);
        if (thumbnail != thumbnails.end()) thumbnailDone(thumbnail->second);
    });
}
