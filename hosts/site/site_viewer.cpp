/*
 * Reads the stylesheet, the search script and the viewer's build from their folders and hands them
 * to SiteStaging as text, so files equal to the last run's are not written again. Files are
 * handled one by one: a failure is told through Fail and the rest still go on. The viewer's
 * index.html is changed before it is staged, so its recorded hash is that of the changed page.
 */
#include "hosts/site/site_viewer.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t MostAssetBytes = 64u << 20;
constexpr std::size_t MostViewerBytes = 1024u << 20;
constexpr const char* AssetNames[] = {"site.css", "search.js"};
// default-src 'none' refuses whatever the later entries do not allow. 'wasm-unsafe-eval' lets
// WebAssembly be compiled without also allowing eval in JavaScript.
constexpr const char* ViewerPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; style-src "
    "'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; base-uri 'none'; form-action "
    "'none'\">";
// Tells the page that it is the gallery's viewer.
constexpr const char* ViewerMarker = "<meta name=\"tessarin-viewer\" content=\"gallery\">";

void StageAssets(SiteStaging& staging, const std::string& assetsDir) {
    int assets = open(assetsDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : AssetNames) {
        std::string bytes;
        int error = assets < 0 ? errno : ReadWholeFile(assets, name, bytes, MostAssetBytes);
        if (error != 0) {
            staging.Fail("cannot read the site's " + std::string(name) + " in " + assetsDir + ": " +
                         std::strerror(error));
            continue;
        }
        staging.StageText(name, bytes);
    }
    if (assets >= 0) close(assets);
}

// Leaves out names that begin with a dot, "." and ".." among them. The listing uses a copy of the
// descriptor, because closedir closes it and the caller still reads files through folder.
std::vector<std::string> NamesIn(int folder) {
    std::vector<std::string> names;
    DIR* directory = folder < 0 ? nullptr : fdopendir(dup(folder));
    if (directory == nullptr) return names;
    while (dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(directory);
    return names;
}

// The page's own policy, after its character set, and the gallery's mark;
// false when the page has no place for them.
bool AddPolicy(std::string& page) {
    const std::string charset = "<meta charset=\"utf-8\">";
    // The tag must match to the letter; other quotes or capitals count as no place.
    std::string::size_type at = page.find(charset);
    if (at == std::string::npos) return false;
    // A policy in a meta element does not cover what comes before it, so it goes in right after
    // the character set, ahead of the scripts and styles that follow.
    page.insert(at + charset.size(), std::string("\n") + ViewerPolicy + "\n" + ViewerMarker);
    return true;
}

void StageViewer(SiteStaging& staging, const std::string& viewerDir) {
    int viewer = open(viewerDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : NamesIn(viewer)) {
        std::string bytes;
        int error = ReadWholeFile(viewer, name, bytes, MostViewerBytes);
        // Subfolders are passed over without a failure, so only the files directly in viewerDir
        // are installed.
        if (error == EISDIR) continue;
        if (error != 0) {
            staging.Fail("cannot read the viewer's " + name + ": " + std::strerror(error));
            continue;
        }
        // A page that cannot be given its policy is not staged at all, rather than installed
        // without one.
        if (name == "index.html" && !AddPolicy(bytes)) {
            staging.Fail("the viewer's index.html has no <meta charset=\"utf-8\">: not installed");
            continue;
        }
        staging.StageText("viewer/" + name, bytes);
    }
    if (viewer >= 0) close(viewer);
}

}  // namespace

// The stylesheet and script are staged in any case, the viewer only when a folder is given for it.
void StageSiteAssets(SiteStaging& staging, const std::string& assetsDir, const std::string& viewerDir) {
    StageAssets(staging, assetsDir);
    if (!viewerDir.empty()) StageViewer(staging, viewerDir);
}
