// The site's own files from the installation: its stylesheet and search
// script, and the web page's build installed as the site's viewer, its
// index.html given the Content-Security-Policy of a page that runs the
// program (its own script and WebAssembly, nothing else).
#pragma once

#include <string>

#include "hosts/site/site_staging.h"

// Stages site.css and search.js from assetsDir, and every file of
// viewerDir as viewer/NAME (none when viewerDir is empty).
void StageSiteAssets(SiteStaging& staging, const std::string& assetsDir, const std::string& viewerDir);
