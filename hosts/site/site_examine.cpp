/*
 * Compares the inputs with the last run's manifest, keeps the pictures that still hold, and
 * records and stages the rest. A pack goes one of three ways: replayed from its recorded steps,
 * walked here, or taken from a worker's manifest; loose files are examined from the plan once
 * their pictures are in it. Pictures still to be drawn here are listed in toRender_, while
 * failures go both into the picture's record and to the staging. Records have the same indices as
 * plan_.pictures, which grows while packs are planned, so RecordOf extends them on demand. The
 * copy of a loose file waits in copyPending_ until CopyLooseArt is called for it.
 */
#include "hosts/site/site_examine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "hosts/kinds/entry_kind.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_pictures.h"
#include "hosts/site/site_records.h"
#include "platform/sauce.h"

namespace {

// The content hash is left out, so a file can be judged by stat alone. A file rewritten with the
// same bytes fails here by its modification time; where it is then read, TakeArt compares the
// hashes.
bool SameIdentity(const SourceRecord& a, const SourceRecord& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// count bytes of the file open as fd from offset at (fewer at its end).
std::string ReadAt(int fd, off_t at, std::size_t count) {
    std::string bytes(count, '\0');
    // A negative fd counts as a failed read, so ReadEnds can pass on the result of open unchecked;
    // both give an empty string.
    ssize_t n = fd < 0 ? -1 : pread(fd, bytes.data(), bytes.size(), at);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
}

// A file's first bytes, as many as deciding its kind reads, and its last, as
// many as its SAUCE record may take.
struct FileEnds {
    std::string head;
    std::string tail;
};

FileEnds ReadEnds(const std::string& path, const struct stat& info) {
    // O_NONBLOCK keeps open from waiting should the path have become a FIFO since its stat.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    FileEnds ends;
    ends.head = ReadAt(fd, 0, EntryKindSampleRoom);
    // For a file shorter than SauceTailRoom the start would be negative and is raised to 0: the
    // tail is then the whole file and overlaps the head.
    ends.tail =
        ReadAt(fd, std::max<off_t>(0, info.st_size - static_cast<off_t>(SauceTailRoom)), SauceTailRoom);
    if (fd >= 0) close(fd);
    return ends;
}

// The files of a picture at path below art/ that its record says it has: its
// art's copy and its kind's pictures.
std::vector<std::string> FilesOf(const std::string& path, const PictureRecord& record) {
    // CanCarryOver checks this list and KeepPicture keeps it, so a file added here is both
    // required and kept.
    std::vector<std::string> files{ArtCopyPath(path)};
    for (const std::string& name : PictureNamesOf(static_cast<EntryKind>(record.kind)))
        files.push_back("art/" + path + "/" + name);
    return files;
}

}  // namespace

// Both vectors grow together, so an index covered in records_ is covered in copyPending_ too.
// Entries already filled stay as they are.
void SiteExamination::CoverThePlan() {
    records_.resize(plan_.pictures.size());
    copyPending_.resize(plan_.pictures.size(), false);
}

// The reference lasts only until the records grow again, so don't hold it while further pictures
// are planned and recorded.
PictureRecord& SiteExamination::RecordOf(std::size_t picture) {
    if (records_.size() <= picture) CoverThePlan();
    return records_[picture];
}

void SiteExamination::Fail(std::size_t picture, const std::string& source, const std::string& why) {
    PictureRecord& record = RecordOf(picture);
    record.source = source;
    record.entry = plan_.pictures[picture].entry;
    record.problem = why;
    // With source in.zip, entry a.ans and why "it was not examined" the message reads "in.zip:
    // a.ans: it was not examined"; a loose file has no entry part.
    staging_.Fail(source + (record.entry.empty() ? "" : ": " + record.entry) + ": " + why);
}

// Unlike Unchanged, this doesn't ask oldPictures_: whether an unchanged file is a pack holds even
// when the old pictures may not be kept.
int SiteExamination::KnownPack(const std::string& path, const struct stat& info) const {
    auto known = old_.sources.find(path);
    if (known == old_.sources.end() || !SameIdentity(known->second, IdentityOf(info))) return -1;
    return known->second.pack ? 1 : 0;
}

bool SiteExamination::Unchanged(const std::string& source, const struct stat& info) const {
    auto known = old_.sources.find(source);
    return oldPictures_ && known != old_.sources.end() && SameIdentity(known->second, IdentityOf(info));
}

// Whether the last run made the picture at path from the same art, and
// every file of it is there to keep.
bool SiteExamination::CanCarryOver(const std::string& path, const std::string& source,
                                   const std::string& entry) const {
    // The same path is not enough, since another source or entry may have taken it since. A
    // picture that had a problem last time is never kept, so it is tried again.
    auto found = old_.pictures.find(path);
    if (!oldPictures_ || found == old_.pictures.end() || found->second.source != source ||
        found->second.entry != entry || !found->second.problem.empty())
        return false;
    for (const std::string& file : FilesOf(path, found->second))
        if (old_.files.count(file) == 0) return false;
    return true;
}

// The picture's files from the last run, when its art is the same: true
// when they are kept.
bool SiteExamination::CarryOver(std::size_t index) {
    const SitePicture& picture = plan_.pictures[index];
    if (!CanCarryOver(picture.path, picture.source, picture.entry)) return false;
    KeepPicture(index);
    return true;
}

// The picture's record and files from the last run, known to be there.
void SiteExamination::KeepPicture(std::size_t index) {
    const SitePicture& picture = plan_.pictures[index];
    // at() throws when the path is unknown, so CanCarryOver must have said yes for this very path,
    // source and entry.
    const PictureRecord& old = old_.pictures.at(picture.path);
    RecordOf(index) = old;
    for (const std::string& file : FilesOf(picture.path, old)) staging_.Keep(file);
}

// Examines art whose bytes are in memory: the new record, hash included, is made first, and the
// old picture is kept if the hashes agree. This is what saves the unchanged entries of a changed
// pack from being rendered again.
void SiteExamination::TakeArt(std::size_t index, const std::string& bytes) {
    const SitePicture& picture = plan_.pictures[index];
    PictureRecord record;
    record.source = picture.source;
    record.entry = picture.entry;
    ReadRecordOf(bytes, picture, record);
    auto found = old_.pictures.find(picture.path);
    // Equal hashes alone don't settle it: CarryOver still refuses when an old file is gone or the
    // old record has a problem, and the picture is then rendered anew.
    if (found != old_.pictures.end() && found->second.hash == record.hash && CarryOver(index)) return;
    // This has to come before copyPending_ is set below, as RecordOf is what makes both vectors
    // long enough for index.
    RecordOf(index) = record;
    toRender_.push_back(index);
    // A loose file is rendered from where it is, and copied once its
    // pictures' folder is made; an entry from its copy.
    if (picture.entry.empty()) {
        copyPending_[index] = true;
        return;
    }
    staging_.Stage(ArtCopyPath(picture), bytes);
    staging_.RecordFile(ArtCopyPath(picture), record.hash);
}

// The flag is cleared first, so a second call for the same picture does nothing, even after a
// failure. The vectors are indexed directly here and must already cover the plan.
void SiteExamination::CopyLooseArt(std::size_t index) {
    if (!copyPending_[index]) return;
    copyPending_[index] = false;
    const SitePicture& picture = plan_.pictures[index];
    PictureRecord& record = records_[index];
    std::string bytes;
    int error = ReadWholeFile(AT_FDCWD, picture.source, bytes, MostArtBytes);
    std::string hash = error == 0 ? HashHex(bytes) : "";
    // The file is read a second time here, after TakeArt hashed it. A different hash means the
    // record and picture describe other bytes; EAGAIN only marks that case for the message below.
    // An empty hash means there was no first whole read to compare with.
    if (error == 0 && !record.hash.empty() && hash != record.hash) error = EAGAIN;
    if (error != 0) {
        record.problem = error == EAGAIN ? "it changed while the site was made"
                                         : std::string("cannot be read: ") + std::strerror(error);
        staging_.Fail(picture.source + ": " + record.problem);
        // An empty hash tells AddPicturePage that there is no copy, so the page gets no download
        // link to a missing file.
        record.hash.clear();
        return;
    }
    record.hash = hash;
    // For a file that ExamineLooseFile read only at its ends, this is where its source record
    // first gets the hash of its whole content.
    staging_.manifest().sources[picture.source].hash = hash;
    staging_.Stage(ArtCopyPath(picture), bytes);
    staging_.RecordFile(ArtCopyPath(picture), hash);
}

// Asks only whether there is an old record to compare hashes with; missing files or an old problem
// don't matter here, as they do in CanCarryOver.
bool SiteExamination::MadeBefore(std::size_t index) const {
    const SitePicture& picture = plan_.pictures[index];
    auto found = old_.pictures.find(picture.path);
    return oldPictures_ && found != old_.pictures.end() && found->second.source == picture.source &&
           found->second.entry == picture.entry;
}

// Everything is checked before the first step is planned, because Replay adds to the plan as it
// goes and has no way to turn back halfway.
bool SiteExamination::ReplayUnchanged(SitePlanner& planner, SitePlanner::PackInPlan& pack) {
    const std::string& source = pack.job->source;
    struct stat info {};
    bool readable = stat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    auto recorded = old_.packSteps.find(source);
    if (!readable || !Unchanged(source, info) || recorded == old_.packSteps.end() ||
        !CanReplay(*pack.job, recorded->second))
        return false;
    Replay(planner, pack, recorded->second);
    return true;
}

void SiteExamination::WalkPack(SitePlanner& planner, SitePlanner::PackInPlan& pack) {
    struct stat info {};
    bool readable = stat(pack.job->source.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    // An unreadable pack still goes to Walk, with an empty identity: the walk then records the
    // failure in the plan instead of dropping the pack.
    Walk(planner, pack, readable ? IdentityOf(info) : SourceRecord{});
}

SitePackJob SiteExamination::PackJobOf(const BatchJob& job, const std::string& result) {
    // The index is built once for all packs, so each job needn't search every old picture. It
    // points into old_.pictures, which must therefore stay unchanged while this object is used.
    if (oldPictures_ && oldBySource_.empty())
        for (const auto& [path, record] : old_.pictures)
            if (!record.entry.empty()) oldBySource_[record.source].emplace_back(path, &record);
    SitePackJob work{job.source, job.output, result, {}};
    auto old = oldBySource_.find(job.source);
    if (old == oldBySource_.end()) return work;
    // Only pictures that could really be kept are offered with their hash; an entry left out of
    // kept has nothing to fall back on here.
    for (const auto& [path, record] : old->second)
        if (CanCarryOver(path, job.source, record->entry)) work.kept[record->entry] = record->hash;
    return work;
}

std::size_t SiteExamination::TakeWalkedPack(SitePlanner& planner, SitePlanner::PackInPlan& pack,
                                            const Manifest& walked) {
    const std::string& source = pack.job->source;
    auto identity = walked.sources.find(source);
    // Without an identity for the source in the worker's manifest, neither the pack's copy nor
    // those of its inner packs are looked for, but its steps are still planned.
    if (identity != walked.sources.end()) {
        staging_.manifest().sources[source] = identity->second;
        TakeWalkedFile(walked, PackCopyPath(plan_.containers[pack.levels[0]]));
    }
    std::vector<PackPlanStep>& steps = staging_.manifest().packSteps[source];
    auto found = walked.packSteps.find(source);
    // A pack the worker recorded no steps for gets the single step of an unreadable pack, as in
    // Walk.
    steps = found != walked.packSteps.end() ? found->second : std::vector<PackPlanStep>{UnreadablePack()};
    std::size_t pictured = 0;
    for (const PackPlanStep& step : steps) {
        std::size_t made = planner.AddPackStep(pack, step);
        // NoIndex means the step made neither a picture nor a container, so there is nothing to
        // index. Otherwise the step's kind decides which of the two lists made belongs to.
        if (made == NoIndex) continue;
        if (step.kind == PackStep::Kind::Entry) pictured += TakeWalkedEntry(made, walked);
        if (step.kind == PackStep::Kind::InnerPack && identity != walked.sources.end())
            TakeWalkedFile(walked, PackCopyPath(plan_.containers[made]));
    }
    return pictured;
}

// A copy the worker wrote: its place in the new site (kept as it was when
// the last run wrote the same).
void SiteExamination::TakeWalkedFile(const Manifest& walked, const std::string& path) {
    auto file = walked.files.find(path);
    if (file == walked.files.end()) {
        staging_.Fail("cannot write " + staging_.StagedPath(path));
        return;
    }
    // An equal record in the old manifest means the last run's file can stand, so the worker's new
    // copy isn't registered.
    auto old = old_.files.find(path);
    if (old != old_.files.end() && old->second == file->second)
        staging_.Keep(path);
    else
        staging_.Staged(path, file->second);
}

// An entry as its worker took it: kept from the last run when its bytes
// are the same, else its record and files, or why it has none.
bool SiteExamination::TakeWalkedEntry(std::size_t index, const Manifest& walked) {
    const SitePicture& picture = plan_.pictures[index];
    auto found = walked.pictures.find(picture.path);
    if (found == walked.pictures.end()) {
        Fail(index, picture.source, "it was not examined");
        return false;
    }
    const PictureRecord& record = found->second;
    auto copy = walked.files.find(ArtCopyPath(picture));
    if (copy == walked.files.end()) {
        // A record without a copy and without a problem is taken as an entry whose bytes are
        // unchanged. It returns false although the picture is kept, because the caller counts only
        // pictures the worker made.
        if (record.problem.empty() && CarryOver(index)) return false;
        Fail(index, picture.source, record.problem.empty() ? "it was not examined" : record.problem);
        return false;
    }
    RecordOf(index) = record;
    // The copy is registered before the problem is looked at: an entry whose picture failed still
    // has its download.
    staging_.Staged(copy->first, copy->second);
    if (!record.problem.empty()) {
        staging_.Fail(picture.source + ": " + picture.entry + ": " + record.problem);
        return false;
    }
    std::vector<std::string> names = PictureNamesOf(static_cast<EntryKind>(record.kind));
    for (const std::string& name : names) {
        auto made = walked.files.find("art/" + picture.path + "/" + name);
        if (made != walked.files.end()) staging_.Staged(made->first, made->second);
    }
    // A kind without pictures of its own, such as one that is only offered for download, doesn't
    // count as pictured.
    return !names.empty();
}

// Whether every picture and pack copy that the recorded steps make can be
// kept from the last run: then nothing of the pack needs reading.
bool SiteExamination::CanReplay(const BatchJob& job, const std::vector<PackPlanStep>& steps) const {
    std::string packPath = SitePath(job.output);
    std::size_t slash = job.source.rfind('/');
    // With no slash in the source, rfind gives npos and npos + 1 wraps to 0, so the whole string
    // is the name; "in/a.zip" gives "a.zip". The same holds for the step names below.
    if (old_.files.count(PackCopyPath(packPath, job.source.substr(slash + 1))) == 0) return false;
    for (const PackPlanStep& step : steps) {
        std::string below = job.output + "/" + step.place;
        // The path is worked out here without the planner and has to equal the one AddPackStep
        // will give the picture, since KeepPicture looks the old record up by the planned path.
        if (step.kind == PackStep::Kind::Entry &&
            !CanCarryOver(SitePicturePath(below), job.source, step.name))
            return false;
        std::size_t last = step.name.rfind('/');
        if (step.kind == PackStep::Kind::InnerPack &&
            old_.files.count(PackCopyPath(SitePath(below), step.name.substr(last + 1))) == 0)
            return false;
    }
    return true;
}

// The source record and steps are copied into the new manifest, so the next run can replay the
// pack again. Steps are planned in their recorded order, as the walk planned them.
void SiteExamination::Replay(SitePlanner& planner, SitePlanner::PackInPlan& pack,
                             const std::vector<PackPlanStep>& steps) {
    const std::string& source = pack.job->source;
    staging_.manifest().sources[source] = old_.sources.at(source);
    staging_.manifest().packSteps[source] = steps;
    staging_.Keep(PackCopyPath(plan_.containers[pack.levels[0]]));
    for (const PackPlanStep& step : steps) {
        std::size_t made = planner.AddPackStep(pack, step);
        if (made == NoIndex) continue;
        if (step.kind == PackStep::Kind::Entry) KeepPicture(made);
        if (step.kind == PackStep::Kind::InnerPack) staging_.Keep(PackCopyPath(plan_.containers[made]));
    }
}

// One pass through the pack: each step planned as it comes, each picture's
// art read whole and taken, each pack's copy staged.
void SiteExamination::Walk(SitePlanner& planner, SitePlanner::PackInPlan& pack, SourceRecord identity) {
    const std::string& source = pack.job->source;
    int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A failure to open or copy the pack doesn't end the walk: its entries are still planned, and
    // each picture then fails with this error.
    int packError =
        fd < 0 ? errno
               : staging_.StageCopyOf(PackCopyPath(plan_.containers[pack.levels[0]]), fd, identity.hash);
    if (fd >= 0) close(fd);
    if (packError == 0) {
        identity.pack = true;
        // Recorded only once the copy is staged. A source without a record never counts as
        // unchanged, so a pack whose copy failed is walked again next time.
        staging_.manifest().sources[source] = identity;
    }
    std::vector<PackPlanStep>& steps = staging_.manifest().packSteps[source];
    steps.clear();
    PackTreeWalk walk;
    if (!walk.Start(source)) {
        steps.push_back(UnreadablePack());
        planner.AddPackStep(pack, steps.back());
        return;
    }
    for (PackStep step; walk.Next(step);) {
        steps.push_back(PlanPartOf(step));
        std::size_t made = planner.AddPackStep(pack, steps.back());
        if (made == NoIndex) continue;
        if (step.kind == PackStep::Kind::Entry) TakeEntry(walk, step, made, packError);
        if (step.kind == PackStep::Kind::InnerPack && packError == 0) {
            // The inner pack is read through the descriptor the walk itself uses;
            // ReadWholeOpenFile reads by offset and leaves its file position alone.
            std::string copy = ReadWholeOpenFile(walk.Packs()[step.depth].file);
            staging_.StageCopy(PackCopyPath(plan_.containers[made]), copy, HashHex(copy));
        }
    }
}

// A picture's art: the whole entry, read on past the bytes the program
// reads, so that its download and its SAUCE record stay whole.
void SiteExamination::TakeEntry(PackTreeWalk& walk, const PackStep& step, std::size_t picture,
                                int packError) {
    const std::string& source = plan_.pictures[picture].source;
    if (packError != 0) {
        Fail(picture, source, std::string("cannot be read: ") + std::strerror(packError));
        return;
    }
    std::string art;
    if (ReadWholeEntry(walk, step, art))
        TakeArt(picture, art);
    else
        Fail(picture, source, "the entry cannot be decoded");
}

void SiteExamination::ExamineLooseFiles() {
    // Each input file once, with all its pictures.
    std::map<std::string, std::vector<std::size_t>> bySource;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < plan_.pictures.size(); ++i) {
        // Entries, and whatever lies in a pack's container, were dealt with when their pack was
        // replayed, walked or taken.
        if (!plan_.pictures[i].entry.empty() || plan_.containers[plan_.pictures[i].container].pack) continue;
        auto& list = bySource[plan_.pictures[i].source];
        // The list is empty only when a source is first met, so order holds each source once, in
        // plan order rather than the map's sorted order.
        if (list.empty()) order.push_back(plan_.pictures[i].source);
        list.push_back(i);
    }
    for (const std::string& source : order) ExamineLooseFile(source, bySource[source]);
}

// The pictures of one loose file: kept from the last run when the file is
// the same, else read.
void SiteExamination::ExamineLooseFile(const std::string& source, std::vector<std::size_t> pictures) {
    struct stat info {};
    if (stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        for (std::size_t p : pictures) Fail(p, source, "cannot be read");
        return;
    }
    SourceRecord identity = IdentityOf(info);
    if (Unchanged(source, info)) {
        identity.hash = old_.sources.at(source).hash;
        staging_.manifest().sources[source] = identity;
        // What CarryOver refuses stays in the list and is read below, even though the file itself
        // is unchanged. The vector was passed by value, so the caller's list isn't touched.
        pictures.erase(
            std::remove_if(pictures.begin(), pictures.end(), [&](std::size_t p) { return CarryOver(p); }),
            pictures.end());
        if (pictures.empty()) return;
    }
    if (pictures.size() == 1 && !IsDiz(plan_.pictures[pictures[0]]) && !MadeBefore(pictures[0])) {
        // Nothing to compare it with: the file is read once, when it is
        // copied; its SAUCE record now.
        std::size_t p = pictures[0];
        PictureRecord& record = RecordOf(p);
        record.source = source;
        FileEnds ends = ReadEnds(source, info);
        ReadRecordOf(ends.head, ends.tail, static_cast<std::uint64_t>(info.st_size), plan_.pictures[p],
                     record);
        // Only the two ends were read, so no hash of the whole is known yet. Left empty, it makes
        // CopyLooseArt skip its comparison and fill it in.
        record.hash.clear();
        toRender_.push_back(p);
        copyPending_[p] = true;
        staging_.manifest().sources[source] = identity;
        return;
    }
    std::string bytes;
    int error = ReadWholeFile(AT_FDCWD, source, bytes, MostArtBytes);
    if (error != 0) {
        for (std::size_t p : pictures)
            Fail(p, source, std::string("cannot be read: ") + std::strerror(error));
        return;
    }
    identity.hash = HashHex(bytes);
    staging_.manifest().sources[source] = identity;
    // One read serves all pictures of the source; TakeArt decides for each whether to keep or
    // render it.
    for (std::size_t p : pictures) TakeArt(p, bytes);
}
