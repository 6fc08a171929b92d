#include "hosts/site/site_build.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "hosts/render/pack_tasks.h"
#include "hosts/render/worker_pool.h"
#include "hosts/site/site_files.h"
#include "hosts/site/site_manifest.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_plan.h"
#include "hosts/site/site_render.h"
#include "hosts/site/site_text.h"
#include "platform/pack.h"
#include "platform/sauce.h"

namespace {

constexpr const char* StagingName = "~staging";
constexpr std::size_t MostArtBytes = 64u << 20;     // a copy of one file of art
constexpr std::size_t MostPackBytes = 1024u << 20;  // a pack, read to hash it and copy it
constexpr const char* AssetNames[] = {"site.css", "search.js"};
constexpr const char* ViewerPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; style-src "
    "'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; base-uri 'none'; form-action "
    "'none'\">";
// Tells the page that it is the gallery's viewer.
constexpr const char* ViewerMarker = "<meta name=\"tessarin-viewer\" content=\"gallery\">";

double SecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Report(const std::string& what) { std::fprintf(stderr, "tessarin-render: %s\n", what.c_str()); }

std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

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
    return std::string(real) + (std::string(real) == "/" ? "" : "/") + name;
}

bool Within(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

// The output folder is never an input folder or inside one, nor holds one.
bool OutputApart(const SiteOptions& options) {
    std::string out = RealPath(options.outDir);
    for (const std::string& input : options.inputs) {
        if (!IsFolder(input)) continue;
        std::string real = RealPath(input);
        if (real.empty() || out.empty()) continue;
        if (Within(out, real)) {
            Report("the site " + options.outDir + " would be inside the input " + input +
                   ": choose a folder outside it");
            return false;
        }
        if (Within(real, out)) {
            Report("the input " + input + " is inside the site " + options.outDir);
            return false;
        }
    }
    return true;
}

bool ReadManifest(int outFd, Manifest& manifest, std::string& text) {
    return ReadWholeFile(outFd, ManifestName, text, MostPackBytes) == 0 && ParseManifest(text, manifest);
}

// Everything of the plan the pages show, as one digest.
std::string PlanDigest(const SitePlan& plan, bool withViewer) {
    std::string all = withViewer ? "viewer\n" : "\n";
    for (const SiteContainer& c : plan.containers) {
        all += c.path + '\0' + c.name + '\0' + c.problem + '\0' + (c.pack ? "p" : "f") + '\0';
        for (std::size_t child : c.containers) all += std::to_string(child) + ',';
        all += '\n';
    }
    for (const SitePicture& p : plan.pictures)
        all += p.path + '\0' + p.name + '\0' + p.fileName + '\0' + std::to_string(p.container) + '\n';
    return HashHex(all);
}

bool SameRecord(const PictureRecord& a, const PictureRecord& b) {
    return a.source == b.source && a.entry == b.entry && a.hash == b.hash && a.title == b.title &&
           a.author == b.author && a.group == b.group && a.date == b.date && a.text == b.text &&
           a.smallWidth == b.smallWidth && a.smallHeight == b.smallHeight && a.normalWidth == b.normalWidth &&
           a.normalHeight == b.normalHeight && a.problem == b.problem;
}

// The bytes of a file held open, from its start.
std::string ReadWholeOpenFile(int fd) {
    std::string bytes;
    char block[65536];
    for (ssize_t n; (n = pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.append(block, static_cast<std::size_t>(n));
    return bytes;
}

// True when the folder holds nothing, or nothing but a run's staging folder.
bool EmptyFolder(int fd) {
    int copy = dup(fd);
    DIR* directory = copy < 0 ? nullptr : fdopendir(copy);
    if (directory == nullptr) return false;
    bool empty = true;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != StagingName) empty = false;
    }
    closedir(directory);
    return empty;
}

bool SameIdentity(const SourceRecord& a, const SourceRecord& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

SourceRecord IdentityOf(const struct stat& info) {
    SourceRecord record;
    record.device = info.st_dev;
    record.inode = info.st_ino;
    record.size = static_cast<std::uint64_t>(info.st_size);
    record.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return record;
}

std::string SauceText(const std::string& text) { return Cp437AsUtf8(text); }

// "19960514" as "1996-05-14"; anything else as it is.
std::string ShownDate(const std::string& date) {
    bool digits = date.size() == 8 &&
                  std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) : date;
}

void ReadRecordOf(const std::string& bytes, const SitePicture& picture, PictureRecord& record) {
    record.hash = HashHex(bytes);
    record.title = record.author = record.group = record.date = record.text = "";
    {
        SauceRecord sauce = ReadSauceTail(bytes);
        if (sauce.present) {
            record.title = SauceText(sauce.title);
            record.author = SauceText(sauce.author);
            record.group = SauceText(sauce.group);
            record.date = ShownDate(SauceText(sauce.date));
        }
    }
    if (IsDiz(picture)) record.text = DizText(bytes);
}

// The width and height a PNG's header gives; false when it is none.
bool PictureSize(int folderFd, const std::string& name, int& width, int& height) {
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[24];
    bool read = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    close(fd);
    if (!read || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    auto number = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    width = number(16);
    height = number(20);
    return width > 0 && height > 0;
}

class SiteRun {
public:
    SiteRun(const SiteOptions& options, SitePlan& plan, Manifest& old, const std::string& oldText, int outFd,
            int stagingFd)
        : options_(options),
          outFd_(outFd),
          site_(outFd),
          staging_(stagingFd),
          plan_(plan),
          old_(old),
          oldText_(oldText) {}

    int Run();

private:
    void Examine(const std::string& source, std::vector<std::size_t>& pictures, std::size_t pack);
    void Stage(const std::string& path, const std::string& bytes);
    void Keep(const std::string& path);
    void StagePackCopy(const std::string& path, const std::string& bytes, const std::string& hash);
    bool CarryOver(std::size_t picture);
    void TakeArt(std::size_t picture, const std::string& bytes);
    void CopyLooseArt(std::size_t picture);
    bool MadeBefore(std::size_t picture) const;
    void CollectPictures();
    void StageText(const std::string& path, const std::string& bytes);
    void StageAssets();
    void Commit();
    void MoveStaged(int from, int to, const std::string& path);
    void Drop(const std::string& path);
    bool PagesAsBefore() const;

    const SiteOptions& options_;
    int outFd_;
    FolderCache site_;
    FolderCache staging_;
    SitePlan& plan_;
    Manifest& old_;
    const std::string& oldText_;
    Manifest new_;
    bool oldPictures_ = false;  // the last run's pictures may be kept (same version)
    std::vector<PictureRecord> records_;
    std::vector<std::size_t> toRender_;
    std::vector<bool> copyPending_;  // a loose file's copy is still to be made
    std::vector<std::string> staged_;
    std::map<std::string, std::string> renderFailures_;  // by picture below the staging folder
    std::size_t failures_ = 0;
    std::size_t removed_ = 0;
};

void SiteRun::Stage(const std::string& path, const std::string& bytes) {
    int error = WriteNewFileBelow(staging_, path, bytes);
    if (error != 0) {
        Report("cannot write " + options_.outDir + "/" + StagingName + "/" + path + ": " +
               std::strerror(error));
        ++failures_;
        return;
    }
    staged_.push_back(path);
}

// A pack's copy for download, staged unless the last run made the same.
void SiteRun::StagePackCopy(const std::string& path, const std::string& bytes, const std::string& hash) {
    auto found = old_.files.find(path);
    if (found != old_.files.end() && found->second == hash) {
        Keep(path);
        return;
    }
    Stage(path, bytes);
    new_.files[path] = hash;
}

void SiteRun::Keep(const std::string& path) {
    auto found = old_.files.find(path);
    if (found != old_.files.end()) new_.files[path] = found->second;
}

// The picture's files from the last run, when its art is the same: true
// when they are kept.
bool SiteRun::CarryOver(std::size_t index) {
    const SitePicture& picture = plan_.pictures[index];
    auto found = old_.pictures.find(picture.path);
    if (!oldPictures_ || found == old_.pictures.end() || found->second.source != picture.source ||
        found->second.entry != picture.entry || !found->second.problem.empty())
        return false;
    std::string folder = "art/" + picture.path + "/";
    for (const std::string& file : {folder + ThumbnailName, folder + PictureName, ArtCopyPath(picture)})
        if (old_.files.count(file) == 0) return false;
    records_[index] = found->second;
    for (const std::string& file : {folder + ThumbnailName, folder + PictureName, ArtCopyPath(picture)})
        Keep(file);
    return true;
}

void SiteRun::TakeArt(std::size_t index, const std::string& bytes) {
    const SitePicture& picture = plan_.pictures[index];
    PictureRecord record;
    record.source = picture.source;
    record.entry = picture.entry;
    ReadRecordOf(bytes, picture, record);
    auto found = old_.pictures.find(picture.path);
    if (found != old_.pictures.end() && found->second.hash == record.hash && CarryOver(index)) return;
    records_[index] = record;
    toRender_.push_back(index);
    // A loose file is rendered from where it is, and copied once its
    // pictures' folder is made; an entry from its copy.
    if (picture.entry.empty()) {
        copyPending_[index] = true;
        return;
    }
    Stage(ArtCopyPath(picture), bytes);
    new_.files[ArtCopyPath(picture)] = record.hash;
}

// A loose file's copy, once its pictures' folder is there; the file is
// read then, and its hash is taken when it was not before.
void SiteRun::CopyLooseArt(std::size_t index) {
    if (!copyPending_[index]) return;
    copyPending_[index] = false;
    const SitePicture& picture = plan_.pictures[index];
    PictureRecord& record = records_[index];
    std::string bytes;
    int error = ReadWholeFile(AT_FDCWD, picture.source, bytes, MostArtBytes);
    std::string hash = error == 0 ? HashHex(bytes) : "";
    if (error == 0 && !record.hash.empty() && hash != record.hash) error = EAGAIN;
    if (error != 0) {
        record.problem = error == EAGAIN ? "it changed while the site was made"
                                         : std::string("cannot be read: ") + std::strerror(error);
        Report(picture.source + ": " + record.problem);
        record.hash.clear();
        ++failures_;
        return;
    }
    record.hash = hash;
    new_.sources[picture.source].hash = hash;
    Stage(ArtCopyPath(picture), bytes);
    new_.files[ArtCopyPath(picture)] = hash;
}

// Whether the last run made this picture from the same file.
bool SiteRun::MadeBefore(std::size_t index) const {
    auto found = old_.pictures.find(plan_.pictures[index].path);
    return oldPictures_ && found != old_.pictures.end() &&
           found->second.source == plan_.pictures[index].source &&
           found->second.entry == plan_.pictures[index].entry;
}

// The pictures of one input file (a loose file, or a pack when pack is not
// NoIndex): kept from the last run when the file is the same, else read.
void SiteRun::Examine(const std::string& source, std::vector<std::size_t>& pictures, std::size_t pack) {
    struct stat info {};
    auto fail = [&](std::size_t picture, const std::string& why) {
        records_[picture].source = source;
        records_[picture].entry = plan_.pictures[picture].entry;
        records_[picture].problem = why;
        Report(source + (plan_.pictures[picture].entry.empty() ? "" : ": " + plan_.pictures[picture].entry) +
               ": " + why);
        ++failures_;
    };
    if (stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        for (std::size_t p : pictures) fail(p, "cannot be read");
        return;
    }
    SourceRecord identity = IdentityOf(info);
    auto known = old_.sources.find(source);
    bool same = oldPictures_ && known != old_.sources.end() && SameIdentity(known->second, identity);
    // The pack and the packs inside it, each with its copy for download.
    std::vector<std::size_t> packs;
    if (pack != NoIndex) packs.push_back(pack);
    for (std::size_t i = 0; i < packs.size(); ++i)
        for (std::size_t child : plan_.containers[packs[i]].containers)
            if (plan_.containers[child].inner) packs.push_back(child);
    if (same) {
        identity.hash = known->second.hash;
        std::vector<std::size_t> left;
        for (std::size_t p : pictures)
            if (!CarryOver(p)) left.push_back(p);
        bool copyKept = true;
        for (std::size_t p : packs)
            copyKept = copyKept && old_.files.count(PackCopyPath(plan_.containers[p])) != 0;
        if (copyKept)
            for (std::size_t p : packs) Keep(PackCopyPath(plan_.containers[p]));
        identity.pack = pack != NoIndex;
        new_.sources[source] = identity;
        if (left.empty() && copyKept) return;
        pictures = left;
    }
    if (pack == NoIndex && pictures.size() == 1 && !IsDiz(plan_.pictures[pictures[0]]) &&
        !MadeBefore(pictures[0])) {
        // Nothing to compare it with: the file is read once, when it is
        // copied; its SAUCE record now.
        std::size_t p = pictures[0];
        std::string tail(SauceRecordSize, '\0');
        int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        off_t at = std::max<off_t>(0, info.st_size - SauceRecordSize);
        ssize_t n = fd < 0 ? -1 : pread(fd, tail.data(), tail.size(), at);
        if (fd >= 0) close(fd);
        tail.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        records_[p].source = source;
        ReadRecordOf(tail, plan_.pictures[p], records_[p]);
        records_[p].hash.clear();
        toRender_.push_back(p);
        copyPending_[p] = true;
        new_.sources[source] = identity;
        return;
    }
    std::string bytes;
    int error = ReadWholeFile(AT_FDCWD, source, bytes, pack == NoIndex ? MostArtBytes : MostPackBytes);
    if (error != 0) {
        for (std::size_t p : pictures) fail(p, std::string("cannot be read: ") + std::strerror(error));
        return;
    }
    identity.hash = HashHex(bytes);
    identity.pack = pack != NoIndex;
    new_.sources[source] = identity;
    if (pack == NoIndex) {
        for (std::size_t p : pictures) TakeArt(p, bytes);
        return;
    }
    StagePackCopy(PackCopyPath(plan_.containers[pack]), bytes, identity.hash);
    std::map<std::string, std::size_t> innerCopies;  // by the inner pack's path
    for (std::size_t i = 1; i < packs.size(); ++i) innerCopies[plan_.containers[packs[i]].path] = packs[i];
    // One pass through the pack as the batch walks it (packs inside it
    // too), taking the entries wanted as it reaches them.
    std::map<std::string, std::size_t> wanted;
    for (std::size_t p : pictures) wanted[plan_.pictures[p].path] = p;
    PackTasks tasks([](const std::string&, const std::string&, bool) {});
    BatchJob job;
    job.source = source;
    job.pack = true;
    RenderTask task;
    std::string name;
    const std::string& folder = plan_.containers[pack].path;
    for (bool walking = tasks.Start(job, 0);
         walking && (!wanted.empty() || !innerCopies.empty()) && tasks.Next(task, name);) {
        for (std::size_t depth = 1; depth < tasks.Depth(); ++depth) {
            auto inner = innerCopies.find(folder + "/" + SitePath(tasks.FolderAt(depth).substr(1)));
            if (inner == innerCopies.end()) continue;
            std::string copy = ReadWholeOpenFile(tasks.FileAt(depth));
            StagePackCopy(PackCopyPath(plan_.containers[inner->second]), copy, HashHex(copy));
            innerCopies.erase(inner);
        }
        auto found = wanted.find(folder + "/" + SitePicturePath(task.output.substr(1)));
        if (found == wanted.end()) continue;
        // The copy is the whole entry, past the bytes the program reads.
        std::string& art = task.file.bytes;
        bool fault = task.file.faultAfter;
        std::uint8_t block[65536];
        for (long n = art.size() == EntryBytesRead && !fault ? 1 : 0; n > 0 && art.size() < MostArtBytes;) {
            n = tasks.ReadMore(block, sizeof block);
            fault = n < 0;
            if (n > 0) art.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
        }
        if (fault)
            fail(found->second, "the entry cannot be decoded");
        else
            TakeArt(found->second, art);
        wanted.erase(found);
    }
    for (const auto& [path, p] : wanted) fail(p, "the entry cannot be read");
}

void SiteRun::CollectPictures() {
    for (std::size_t index : toRender_) {
        const SitePicture& picture = plan_.pictures[index];
        PictureRecord& record = records_[index];
        std::string folder = "art/" + picture.path;
        int fd = staging_.Open(folder, false);
        bool made = fd >= 0 && PictureSize(fd, ThumbnailName, record.smallWidth, record.smallHeight) &&
                    PictureSize(fd, PictureName, record.normalWidth, record.normalHeight);
        if (!made) {
            // Neither goes into the site, so that no file is there that the
            // manifest does not name. The batch has said why on standard error.
            if (fd >= 0) {
                unlinkat(fd, ThumbnailName, 0);
                unlinkat(fd, PictureName, 0);
            }
            record.smallWidth = record.smallHeight = record.normalWidth = record.normalHeight = 0;
            auto small = renderFailures_.find(folder + "/" + ThumbnailName);
            auto normal = renderFailures_.find(folder + "/" + PictureName);
            record.problem = small != renderFailures_.end()    ? small->second
                             : normal != renderFailures_.end() ? normal->second
                                                               : "the program could not show it";
            ++failures_;
            continue;
        }
        staged_.push_back(folder + "/" + ThumbnailName);
        staged_.push_back(folder + "/" + PictureName);
        new_.files[folder + "/" + ThumbnailName] = record.hash + "-small";
        new_.files[folder + "/" + PictureName] = record.hash + "-normal";
    }
}

// A file of the site made from text: staged unless the last run wrote the
// same.
void SiteRun::StageText(const std::string& path, const std::string& bytes) {
    std::string hash = HashHex(bytes);
    new_.files[path] = hash;
    auto found = old_.files.find(path);
    if (found == old_.files.end() || found->second != hash) Stage(path, bytes);
}

void SiteRun::StageAssets() {
    int assets = open(options_.assetsDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : AssetNames) {
        std::string bytes;
        int error = assets < 0 ? errno : ReadWholeFile(assets, name, bytes, MostArtBytes);
        if (error != 0) {
            Report("cannot read the site's " + std::string(name) + " in " + options_.assetsDir + ": " +
                   std::strerror(error));
            ++failures_;
            continue;
        }
        StageText(name, bytes);
    }
    if (assets >= 0) close(assets);
    if (options_.viewerDir.empty()) return;
    int viewer = open(options_.viewerDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = viewer < 0 ? nullptr : fdopendir(dup(viewer));
    std::vector<std::string> names;
    if (directory != nullptr) {
        while (dirent* entry = readdir(directory))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(directory);
    }
    for (const std::string& name : names) {
        std::string bytes;
        int error = ReadWholeFile(viewer, name, bytes, MostPackBytes);
        if (error == EISDIR) continue;
        if (error != 0) {
            Report("cannot read the viewer's " + name + ": " + std::strerror(error));
            ++failures_;
            continue;
        }
        if (name == "index.html") {
            // The page's own policy (its script and WebAssembly, nothing
            // else) and the gallery's mark.
            const std::string charset = "<meta charset=\"utf-8\">";
            std::string::size_type at = bytes.find(charset);
            if (at == std::string::npos) {
                Report("the viewer's index.html has no " + charset + ": not installed");
                ++failures_;
                continue;
            }
            bytes.insert(at + charset.size(), std::string("\n") + ViewerPolicy + "\n" + ViewerMarker);
        }
        StageText("viewer/" + name, bytes);
    }
    if (viewer >= 0) close(viewer);
}

// The files below path no longer belong to the new site.
void SiteRun::Drop(const std::string& path) {
    for (auto it = new_.files.lower_bound(path);
         it != new_.files.end() && it->first.compare(0, path.size(), path) == 0;) {
        bool below = it->first.size() == path.size() || it->first[path.size()] == '/';
        it = below ? new_.files.erase(it) : std::next(it);
    }
    ++failures_;
}

// Moves what the staging folder from holds into the site's folder to (both
// at path): a name the site does not have yet moves whole, a folder with
// everything below it in one rename; a folder both have is merged; a file
// replaces the site's only when the site made that one.
void SiteRun::MoveStaged(int from, int to, const std::string& path) {
    int listing = dup(from);
    DIR* directory = listing < 0 ? nullptr : fdopendir(listing);
    if (directory == nullptr) {
        if (listing >= 0) close(listing);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    for (const std::string& name : names) {
        std::string below = path.empty() ? name : path + "/" + name;
        struct stat staged {};
        struct stat there {};
        if (fstatat(from, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool taken = fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        std::string refusal;
        if (!taken || (S_ISREG(staged.st_mode) && old_.files.count(below) != 0)) {
            if (renameat(from, name.c_str(), to, name.c_str()) != 0) refusal = std::strerror(errno);
        } else if (S_ISDIR(staged.st_mode) && S_ISDIR(there.st_mode)) {
            int inner = openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int outer = openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0 && outer >= 0) MoveStaged(inner, outer, below);
            if (inner >= 0) close(inner);
            if (outer >= 0) close(outer);
        } else {
            refusal = "something the site did not make is there";
        }
        if (refusal.empty()) continue;
        Report("will not write " + options_.outDir + "/" + below + ": " + refusal);
        Drop(below);
    }
}

// Nothing shown has changed: the same plan, every picture as it was.
bool SiteRun::PagesAsBefore() const {
    if (!oldPictures_ || !toRender_.empty() || new_.plan != old_.plan ||
        old_.pictures.size() != plan_.pictures.size())
        return false;
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i) {
        auto found = old_.pictures.find(plan_.pictures[i].path);
        if (found == old_.pictures.end() || !SameRecord(found->second, records_[i])) return false;
    }
    return true;
}

void SiteRun::Commit() {
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &before);
    staging_.Clear();
    site_.Clear();
    int stagingFd = openat(outFd_, StagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stagingFd >= 0) {
        MoveStaged(stagingFd, outFd_, "");
        close(stagingFd);
    }
    for (const auto& [path, hash] : old_.files) {
        if (new_.files.count(path) != 0) continue;
        std::string folder;
        std::string name;
        SplitLast(path, folder, name);
        int fd = site_.Open(folder, false);
        if (fd >= 0 && unlinkat(fd, name.c_str(), 0) == 0) ++removed_;
        // Folders left empty go too.
        while (!folder.empty()) {
            std::string parent;
            SplitLast(folder, parent, name);
            site_.Clear();
            int parentFd = site_.Open(parent, false);
            if (parentFd < 0 || unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) break;
            folder = parent;
        }
    }
    std::string text = FormatManifest(new_);
    int error = text == oldText_ ? 0 : WriteFileBelow(site_, ManifestName, text);
    if (error != 0) {
        Report(std::string("cannot write the site's manifest: ") + std::strerror(error));
        ++failures_;
    }
    RemoveTree(outFd_, StagingName);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

int SiteRun::Run() {
    double start = SecondsNow();
    for (const SiteProblem& problem : plan_.problems) {
        Report(problem.text);
        if (!problem.skipped) ++failures_;
    }
    oldPictures_ = !oldText_.empty() && old_.version == TESSARIN_VERSION;
    new_.version = TESSARIN_VERSION;
    new_.plan = PlanDigest(plan_, !options_.viewerDir.empty());
    records_.resize(plan_.pictures.size());
    copyPending_.assign(plan_.pictures.size(), false);

    // Each input file once, with all its pictures.
    std::map<std::string, std::vector<std::size_t>> bySource;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i) {
        auto& list = bySource[plan_.pictures[i].source];
        if (list.empty()) order.push_back(plan_.pictures[i].source);
        list.push_back(i);
    }
    std::map<std::string, std::size_t> packOf;
    for (std::size_t c = 0; c < plan_.containers.size(); ++c)
        if (plan_.containers[c].pack && !plan_.containers[c].inner) {
            packOf[plan_.containers[c].source] = c;
            if (bySource.count(plan_.containers[c].source) == 0) order.push_back(plan_.containers[c].source);
        }
    for (const std::string& source : order) {
        if (StopSignal() != 0) return 128 + StopSignal();
        auto pack = packOf.find(source);
        Examine(source, bySource[source], pack == packOf.end() ? NoIndex : pack->second);
    }

    std::vector<SiteRenderJob> work;
    for (std::size_t index : toRender_) {
        const SitePicture& picture = plan_.pictures[index];
        std::string art = picture.entry.empty()
                              ? picture.source
                              : options_.outDir + "/" + StagingName + "/" + ArtCopyPath(picture);
        std::string folder = "art/" + picture.path + "/";
        work.push_back({art, folder + ThumbnailName, folder + PictureName});
    }
    if (!work.empty()) {
        // Copies are made while the workers render, each once its
        // thumbnail's folder is there.
        int code =
            RenderSitePictures(options_.outDir + "/" + StagingName, options_.jobs, work, renderFailures_,
                               [this](std::size_t job) { CopyLooseArt(toRender_[job]); });
        if (code > 128) return code;
    }
    if (StopSignal() != 0) return 128 + StopSignal();
    for (std::size_t index : toRender_) CopyLooseArt(index);
    CollectPictures();
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i)
        new_.pictures[plan_.pictures[i].path] = records_[i];

    if (PagesAsBefore()) {
        // Every page stays: the files the last run wrote and this one did
        // not take over are its pages and their index.
        for (const auto& [path, hash] : old_.files) new_.files.emplace(path, hash);
    } else {
        for (const SitePage& page : MakeSitePages(plan_, records_, !options_.viewerDir.empty()))
            StageText(page.path, page.html);
    }
    StageAssets();
    if (StopSignal() != 0) return 128 + StopSignal();
    Commit();
    std::printf(
        "site %s: %zu pictures in %zu folders and packs, %zu rendered, %zu files written, %zu removed in "
        "%.2f s\n",
        options_.outDir.c_str(), plan_.pictures.size(), plan_.containers.size(), toRender_.size(),
        staged_.size(), removed_, SecondsNow() - start);
    std::fflush(stdout);
    return failures_ == 0 ? 0 : 1;
}

std::string ProgramFolder(const std::string& programPath) {
    char real[PATH_MAX];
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

std::string FindSiteAssets(const std::string& programPath) {
    std::string folder = ProgramFolder(programPath);
    return FirstFolder({folder + "/site-assets", folder + "/../share/tessarin/site"});
}

std::string FindSiteViewer(const std::string& programPath) {
    std::string folder = ProgramFolder(programPath);
    return FirstFolder({folder + "/../web/site", folder + "/../share/tessarin/viewer"});
}

int RunSite(const SiteOptions& options) {
    if (!OutputApart(options)) return 2;
    struct stat info {};
    if (stat(options.outDir.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        Report("the site's folder " + options.outDir + " is not a folder");
        return 1;
    }
    int outFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outFd >= 0 && faccessat(outFd, ManifestName, F_OK, 0) != 0 && !EmptyFolder(outFd)) {
        Report(options.outDir +
               " holds files but no site made by tessarin-render: choose an empty or new folder");
        close(outFd);
        return 1;
    }
    // A file the last run saw, unchanged, is known to be a pack or not
    // without looking into it again.
    Manifest old;
    std::string oldText;
    if (outFd < 0 || !ReadManifest(outFd, old, oldText)) {
        old = Manifest();
        oldText.clear();
    }
    auto knownPack = [&](const std::string& path, const struct stat& info) {
        auto known = old.sources.find(path);
        if (known == old.sources.end() || !SameIdentity(known->second, IdentityOf(info))) return -1;
        return known->second.pack ? 1 : 0;
    };
    SitePlan plan = PlanSite(options.inputs, options.outDir, outFd, knownPack);
    if (!plan.conflicts.empty()) {
        for (const std::string& conflict : plan.conflicts) Report(conflict);
        Report("nothing written");
        if (outFd >= 0) close(outFd);
        return 2;
    }
    if (outFd < 0) {
        if (mkdir(options.outDir.c_str(), 0755) != 0 ||
            (outFd = open(options.outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
            Report("cannot make the site's folder " + options.outDir + ": " + std::strerror(errno));
            return 1;
        }
    }
    CatchStopSignals();
    RemoveTree(outFd, StagingName);
    int stagingFd = -1;
    if (mkdirat(outFd, StagingName, 0755) != 0 ||
        (stagingFd = openat(outFd, StagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
        Report("cannot write in " + options.outDir + ": " + std::strerror(errno));
        close(outFd);
        return 1;
    }
    int code = 0;
    {
        SiteRun run(options, plan, old, oldText, outFd, stagingFd);
        code = run.Run();
    }
    close(stagingFd);
    if (code >= 128) RemoveTree(outFd, StagingName);
    if (code >= 128) std::printf("interrupted: the site %s is as it was\n", options.outDir.c_str());
    close(outFd);
    return code;
}
