// The site's pictures, made by the batch export's workers: for every file,
// the pictures its kind gets (site_pictures.h), one job a file; and the
// changed packs that workers walk whole (site_pack_work.h), one job a pack. (The site
// plans its input tree as the batch does, batch_plan.h, and walks packs
// with the same tree walk, pack_tree_walk.h; this is where it has the batch
// render.)
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hosts/site/site_pack_work.h"
#include "hosts/site/site_pictures.h"

// One job of the workers: a file's pictures, or a pack walked whole.
struct SiteWork {
    SitePictureJob picture;
    SitePackJob pack;
    bool walksPack = false;
};

struct SiteRendered {
    bool made = false;
    std::string reason;  // why not
    PictureDetail detail;
};

// The batch's exit code: 0 all made, 1 some failed (each reported on
// standard error), 130 / 143 stopped by SIGINT / SIGTERM. results: one for
// each job of work, in its order. done is told of each job the workers are
// done with, made or not.
int RenderSitePictures(const std::string& stagingDir, int jobs, const std::vector<SiteWork>& work,
                       std::vector<SiteRendered>& results, const std::function<void(std::size_t job)>& done);
