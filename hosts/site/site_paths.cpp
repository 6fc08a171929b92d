/*
 * Compares the site's folder with the inputs by their real paths, and looks for the site's own
 * files relative to the running program. OutputApart resolves both sides before it compares them
 * as text, so links and ".." do not mislead it. The finders try a fixed list of places and take
 * the first that is a folder.
 */
#include "hosts/site/site_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hosts/site/site_report.h"

namespace {

// a/b gives a, /b gives /, and a bare b gives the current folder.
std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows links, so a link to a folder counts as one; a path that cannot be examined does
// not.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The real path of path, or of its folder with its last part when it does
// not exist yet.
std::string RealPath(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) return real;
    std::string folder = FolderOf(path);
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (realpath(folder.c_str(), real) == nullptr) return "";
    // The root already ends in a slash, so x below it becomes /x and not //x.
    return std::string(real) + (std::string(real) == "/" ? "" : "/") + name;
}

// The character after the shared start must be a slash, or /data/art2 would count as inside
// /data/art. The root is tested apart, since it brings its own slash.
bool Within(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

std::string ProgramFolder(const std::string& programPath) {
    char real[PATH_MAX];
    // readlink adds no final zero, so the length it returns makes the string. programPath serves
    // only when the link cannot be read; a bare name there would give the current folder.
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    std::string path = n > 0 ? std::string(real, static_cast<std::size_t>(n)) : programPath;
    return FolderOf(path);
}

std::string FirstFolder(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (IsFolder(candidate)) return candidate;
    return "";
}

}  // namespace

bool OutputApart(const std::string& outDir, const std::vector<std::string>& inputs) {
    std::string out = RealPath(outDir);
    for (const std::string& input : inputs) {
        // An input that is no folder, such as a single pack, cannot hold the site.
        if (!IsFolder(input)) continue;
        std::string real = RealPath(input);
        if (real.empty() || out.empty()) continue;
        // Equal folders are caught here, as Within counts a folder as inside itself.
        if (Within(out, real)) {
            Report("the site " + outDir + " would be inside the input " + input +
                   ": choose a folder outside it");
            return false;
        }
        if (Within(real, out)) {
            Report("the input " + input + " is inside the site " + outDir);
            return false;
        }
    }
    return true;
}

std::string FindSiteAssets(const std::string& programPath) {
    std::string folder = ProgramFolder(programPath);
    return FirstFolder({folder + "/site-assets", folder + "/../share/tessarin/site"});
}

std::vector<std::string> SiteViewerPlaces(const std::string& programPath) {
    std::string folder = ProgramFolder(programPath);
    return {folder + "/../web/site", folder + "/../share/tessarin/viewer"};
}

std::string FindSiteViewer(const std::string& programPath) {
    return FirstFolder(SiteViewerPlaces(programPath));
}
