// What the gallery shows: the input tree as the batch export walks it
// (batch_plan.h), as folders, packs and pictures, each with its place in
// the site.
//
// The site's own pages and assets sit at its top level (index.html,
// site.css, search.html, artists/, groups/, viewer/, ...); everything that
// comes from the input lives below art/, where every folder, pack and
// picture has a folder of its own, named after its input name (a pack
// without its extension, as in the batch export). The names the site adds
// inside those folders are index.html and names beginning with one "~"; an
// input name that would be one of them ("index.html" in any case, or any
// name beginning with "~") gets one more "~" in front, so no input can ever
// take the place of a generated file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/render/batch_plan.h"
#include "hosts/site/site_text.h"

inline constexpr std::size_t NoIndex = static_cast<std::size_t>(-1);

struct SitePicture {
    std::string path;      // its folder below art/, parts joined by "/"
    std::string name;      // as shown: the file's name, or the entry's path in its pack (host bytes)
    std::string fileName;  // the art's copy in its folder, and its name in the viewer
    std::string source;    // the file, or the pack, on the host
    std::string entry;     // in a pack: the entry's name; else empty
    std::size_t container = 0;
};

struct SiteContainer {
    std::string path;  // below art/; empty for the top
    std::string name;  // the folder's or pack's name (host bytes)
    bool pack = false;
    bool inner = false;   // a pack inside a pack: its pictures come from the outer one's walk
    std::string source;   // a pack's file on the host
    std::string problem;  // why a pack could not be read (whole or in part)
    std::size_t parent = NoIndex;
    std::vector<std::size_t> containers;  // sub-folders and packs, in input order
    std::vector<std::size_t> pictures;
};

struct SiteProblem {
    std::string text;      // the file and why
    bool skipped = false;  // not art (a FIFO, a device): told, not a failure
};

struct SitePlan {
    std::vector<SiteContainer> containers;  // [0]: the top
    std::vector<SitePicture> pictures;
    std::vector<SiteProblem> problems;
    std::vector<std::string> conflicts;  // two inputs for one place: nothing is written
};

// The site's path below art/ of a path the batch gives below OUTDIR.
std::string SitePath(const std::string& output);
// The same for a picture's output, NAME.png: its folder NAME.
std::string SitePicturePath(const std::string& output);

// outDirFd: the site's folder when it exists (else -1).
// knownPack: as for the batch's plan (batch_plan.h).
SitePlan PlanSite(const std::vector<std::string>& inputs, const std::string& outDir, int outDirFd,
                  const KnownPack& knownPack = {});
