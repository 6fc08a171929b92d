#include "hosts/site/site_render.h"

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"

int RenderSitePictures(const std::string& outDir, int jobs, const std::vector<SiteRenderJob>& work,
                       std::map<std::string, std::string>& failures) {
    // One batch a view, as the batch renders every job in one view.
    for (bool small : {true, false}) {
        BatchOptions options;
        options.outDir = outDir;
        options.jobs = jobs;
        options.picture.crop = true;
        options.picture.hasMode = small;
        options.picture.mode = small ? "small" : "";
        BatchPlan plan;
        for (const SiteRenderJob& job : work)
            plan.jobs.push_back({job.source, small ? job.thumbnail : job.picture, false});
        int code = RunPlannedBatch(options, plan, [&](const BatchPicture& picture) {
            if (!picture.rendered) failures[picture.output] = picture.reason;
        });
        if (code != 0 && code != 1) return code;
    }
    return failures.empty() ? 0 : 1;
}
