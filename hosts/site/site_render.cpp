#include "hosts/site/site_render.h"

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"

int RenderSitePictures(const std::string& outDir, int jobs, const std::vector<SiteRenderJob>& work) {
    PictureOptions small;
    small.mode = "small";
    small.hasMode = true;
    small.crop = true;
    PictureOptions normal;
    normal.crop = true;
    BatchPlan plan;
    for (const SiteRenderJob& job : work) {
        BatchJob batchJob{job.source, job.output, ""};
        batchJob.picture = job.small ? &small : &normal;
        plan.jobs.push_back(batchJob);
    }
    BatchOptions options;
    options.outDir = outDir;
    options.jobs = jobs;
    return RunPlannedBatch(options, plan);
}
