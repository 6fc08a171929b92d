// Where the site may be made, and where its own files are found: the site's
// folder is never an input folder, inside one or holding one, and the
// stylesheet, script and viewer are found beside the program.
#pragma once

#include <string>
#include <vector>

// The output folder is apart from every input folder; otherwise the line
// that says why is reported and false returned.
bool OutputApart(const std::string& outDir, const std::vector<std::string>& inputs);

// The assets' and the viewer's folders for the program at programPath: next
// to it in a build tree (site-assets/, ../web/site/), else in the
// installation's share/tessarin/ (site/, viewer/). Empty when not found.
std::string FindSiteAssets(const std::string& programPath);
std::string FindSiteViewer(const std::string& programPath);
// Where FindSiteViewer looks, in its order.
std::vector<std::string> SiteViewerPlaces(const std::string& programPath);
