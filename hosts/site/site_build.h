// tessarin-render --site OUTDIR [--jobs N] INPUT...: the gallery of the
// input tree as a static site (site_plan.h for what it holds, site_pages.h
// for its pages, docs/site.md for its layout).
//
// A run renders only what changed since the last (site_manifest.h), writes
// every new file into OUTDIR/~staging first, and then, with SIGINT and
// SIGTERM held back, renames them into place, removes the files of inputs
// that are gone and writes the manifest: an interrupted or failed run
// leaves the previous site as it was. Nothing is written outside OUTDIR,
// and no file the site did not write is replaced or removed.
//
// Exit codes: 0 the site is complete; 1 some file or pack could not be
// shown (its page says so; everything else is built) or OUTDIR cannot be
// used; 2 a bad command line, two inputs for one page, or an OUTDIR that is
// an input or inside one (nothing written); 130 / 143 interrupted.
#pragma once

#include <string>
#include <vector>

#include "hosts/site/site_paths.h"

struct SiteOptions {
    std::string outDir;
    int jobs = 0;  // 0: one per core
    std::vector<std::string> inputs;
    std::string assetsDir;  // the stylesheet and the search script
    std::string viewerDir;  // the web page's build; empty: the site has no viewer
};

int RunSite(const SiteOptions& options);
