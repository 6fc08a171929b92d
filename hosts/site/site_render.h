// The site's pictures, made by the batch export's workers: every file two
// pictures, the small view cropped (the thumbnail) and the normal view
// cropped (the picture). (The site plans its input tree as the batch does,
// batch_plan.h, and walks packs with the same tree walk, pack_tree_walk.h;
// this is where it has the batch render.)
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct SiteRenderJob {
    std::string source;     // the art's copy on the host
    std::string thumbnail;  // below the output folder, ending in .png
    std::string picture;
};

// The batch's exit code: 0 all made, 1 some failed (each reported on
// standard error, and in failures by its output), 130 / 143 stopped by
// SIGINT / SIGTERM.
// thumbnailDone is told of each job (by its index in work) whose
// thumbnail the workers are done with, made or not.
int RenderSitePictures(const std::string& outDir, int jobs, const std::vector<SiteRenderJob>& work,
                       std::map<std::string, std::string>& failures,
                       const std::function<void(std::size_t job)>& thumbnailDone);
