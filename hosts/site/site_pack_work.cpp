/*
 * Works through one pack into a staging folder. ExamineSitePack has TakePack copy and hash the
 * pack itself, then WalkPack step through its tree, where TakeEntry handles the entries and inner
 * packs are copied whole. All of them add to the one Manifest in PackWork, which is written last
 * as the job's result file; ReadSitePackResult reads that file back. TakePack must come first,
 * because the error it leaves in packError decides whether the walk takes any contents.
 */
#include "hosts/site/site_pack_work.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "hosts/render/pack_tree_walk.h"
#include "hosts/render/stop_signals.h"
#include "hosts/site/site_files.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_pictures.h"
#include "hosts/site/site_plan.h"
#include "hosts/site/site_records.h"
#include "hosts/site/site_text.h"

namespace {

// 256 MiB; ReadSitePackResult treats a longer result as a failure.
constexpr std::size_t MostResultBytes = 256u << 20;

// One pack's work: where it writes and what it has written.
struct PackWork {
    // The job and the folder name are references, so both must outlive the work.
    const SitePackJob& job;
    const std::string& stagingDir;
    int stagingFd;
    FolderCache folders;
    Manifest result;
    int packError = 0;  // the pack could not be read whole: no entry is taken
};

// A copy of an input's bytes at path below the staging folder, recorded
// when written (the main process tells a copy that is missing).
void WriteCopy(PackWork& work, const std::string& path, const std::string& bytes, const std::string& hash) {
    if (WriteNewFileBelow(work.folders, path, bytes) == 0) work.result.files[path] = hash;
}

// The entry's copy and its kind's pictures, each recorded with its hash;
// the record says why when they cannot be made.
void MakeEntryFiles(PackWork& work, const std::string& path, const std::string& art, PictureRecord& record) {
    std::string copy = ArtCopyPath(path);
    int error = WriteNewFileBelow(work.folders, copy, art);
    if (error != 0) {
        record.problem = "cannot write " + work.stagingDir + "/" + copy + ": " + std::strerror(error);
        return;
    }
    // Recorded before the pictures are tried, so the copy stays listed when they fail.
    work.result.files[copy] = record.hash;
    EntryKind kind = static_cast<EntryKind>(record.kind);
    if (!KindHasPictures(kind)) return;
    std::string folder = "art/" + path;
    RenderAnswer made = MakeSitePictures({work.stagingDir + "/" + copy, folder, kind}, art, work.stagingFd);
    // Ends the process at once, without destructors, so ExamineSitePack does not get to write its
    // result file.
    if (StopSignal() != 0) _exit(0);
    bool rendered = made.status == RenderAnswer::Status::Rendered;
    if (!TakePictures(work.folders.Open(folder, false), rendered, made.reason,
                      DecodePictureDetail(made.detail), record))
        return;
    // These hashes are made from the art's hash and the picture's name; no picture file's bytes
    // are passed in.
    for (const std::string& name : PictureNamesOf(kind))
        work.result.files[folder + "/" + name] = PictureFileHash(record.hash, name);
}

void TakeEntry(PackWork& work, PackTreeWalk& walk, const PackStep& step) {
    std::string path = SitePicturePath(work.job.output + "/" + step.place);
    // Made before anything can fail, so an entry that cannot be read still has a record to hold
    // its problem.
    PictureRecord& record = work.result.pictures[path];
    record.source = work.job.source;
    record.entry = step.name;
    if (work.packError != 0) {
        record.problem = std::string("cannot be read: ") + std::strerror(work.packError);
        return;
    }
    std::string art;
    if (!ReadWholeEntry(walk, step, art)) {
        record.problem = "the entry cannot be decoded";
        return;
    }
    SitePicture picture;
    picture.path = path;
    picture.name = picture.entry = step.name;
    picture.fileName = LastPart(path);
    picture.source = work.job.source;
    ReadRecordOf(art, picture, record);
    // An entry kept under the same name with the same hash needs no new files: its record is
    // filled, but nothing is written or added to files.
    auto kept = work.job.kept.find(step.name);
    if (kept != work.job.kept.end() && kept->second == record.hash) return;
    MakeEntryFiles(work, path, art, record);
}

// The pack's own copy, its identity and hash.
void TakePack(PackWork& work) {
    const std::string& source = work.job.source;
    struct stat info {};
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A folder, for one, can be opened for reading and passes fstat, but is no regular file and
    // gets EINVAL.
    work.packError = fd < 0 || fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    SourceRecord identity = IdentityOf(info);
    std::string copy = PackCopyPath(SitePath(work.job.output), LastPart(source));
    bool readError = false;
    int error = work.packError != 0 ? 0 : CopyNewFileBelow(work.folders, copy, fd, identity.hash, readError);
    if (fd >= 0) close(fd);
    // Only a failed read spoils the pack. After a failed write the source is still recorded and
    // the entries are still taken; just the copy is left out of files.
    if (readError) work.packError = error;
    if (work.packError != 0) return;
    identity.pack = true;
    work.result.sources[source] = identity;
    // The main process tells a copy that could not be written.
    if (error == 0) work.result.files[copy] = identity.hash;
}

void WalkPack(PackWork& work) {
    std::vector<PackPlanStep>& steps = work.result.packSteps[work.job.source];
    PackTreeWalk walk;
    if (!walk.Start(work.job.source)) {
        // A pack that cannot be walked still gets one step, which stands for the failure.
        steps.push_back(UnreadablePack());
        return;
    }
    for (PackStep step; walk.Next(step);) {
        // Steps are listed even when packError is set; the entries then get records that carry the
        // problem, and inner packs are not copied.
        steps.push_back(PlanPartOf(step));
        if (step.kind == PackStep::Kind::Entry) TakeEntry(work, walk, step);
        if (step.kind == PackStep::Kind::InnerPack && work.packError == 0) {
            std::string copy = ReadWholeOpenFile(walk.Packs()[step.depth].file);
            WriteCopy(work, PackCopyPath(SitePath(work.job.output + "/" + step.place), LastPart(step.name)),
                      copy, HashHex(copy));
        }
    }
}

}  // namespace

RenderAnswer ExamineSitePack(const SitePackJob& job, const std::string& stagingDir, int stagingFd) {
    PackWork work{job, stagingDir, stagingFd, FolderCache(stagingFd), {}, 0};
    TakePack(work);
    WalkPack(work);
    // Written after the walk, so the result holds everything recorded. Problems with the pack or
    // its entries travel inside it, and only failing to write it makes the answer Failed.
    int error = WriteNewFileBelow(work.folders, job.result, FormatManifest(work.result));
    if (error != 0)
        return AnswerOf(RenderAnswer::Status::Failed,
                        "cannot write " + stagingDir + "/" + job.result + ": " + std::strerror(error));
    return AnswerOf(RenderAnswer::Status::Rendered, "");
}

// False when the result is missing, too long or not a whole manifest. A failed read leaves walked
// as it was, a failed parse leaves it empty.
bool ReadSitePackResult(int stagingFd, const std::string& result, Manifest& walked) {
    std::string text;
    return ReadWholeFile(stagingFd, result, text, MostResultBytes) == 0 && ParseManifest(text, walked);
}
