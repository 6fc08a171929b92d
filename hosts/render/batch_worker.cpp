#include "hosts/render/batch_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "hosts/kinds/text_mode_picture.h"
#include "hosts/render/entry_content.h"
#include "hosts/render/output_file.h"
#include "hosts/render/pack_tasks.h"
#include "hosts/render/worker_pool.h"
#include "platform/current_directory.h"

namespace {

// The folder that will hold output (below OUTDIR), made where missing; -1
// with a reason when it cannot be, or when a part of it is a symbolic link
// or not a folder (nothing is written outside OUTDIR).
int OpenOutputFolder(int outDirFd, const std::string& output, std::string& name, std::string& reason) {
    // A duplicate, so that the loop can close each level as it descends and the caller can close
    // the result while outDirFd stays open.
    int folder = dup(outDirFd);
    std::string::size_type start = 0;
    std::string::size_type slash;
    while (folder >= 0 && (slash = output.find('/', start)) != std::string::npos) {
        std::string part = output.substr(start, slash - start);
        start = slash + 1;
        // EEXIST is normal: the folder may be there from before, or another worker may have just
        // made it.
        if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = "cannot make the folder " + output.substr(0, slash) + ": " + std::strerror(errno);
        } else {
            // Each part is opened by itself because O_NOFOLLOW guards only the last part of a
            // path; opening "a/b" in one go would follow a link at "a".
            int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                reason = output.substr(0, slash) + " in the output folder is a symbolic link or not a folder";
            close(folder);
            folder = next;
            continue;
        }
        close(folder);
        folder = -1;
    }
    name = output.substr(start);
    return folder;
}

RenderAnswer Failure(const std::string& reason) { return AnswerOf(RenderAnswer::Status::Failed, reason); }

// The entry named name on drive, read as the program would read it.
EntryContent ReadThroughDrive(Drive& drive, const std::string& name) {
    DriveFile* file = nullptr;
    if (drive.Open(TextOf(name.c_str()), 0, file) != 0) return ReadEntry("", false, true, {});
    EntryContent content = ReadEntry("", false, false, [file](std::uint8_t* into, std::size_t room) {
        std::uint16_t delivered = 0;
        std::uint16_t count = static_cast<std::uint16_t>(std::min<std::size_t>(room, 0xFFFF));
        return file->Read(into, count, delivered) != 0 ? -1L : static_cast<long>(delivered);
    });
    file->Close();
    delete file;
    return content;
}

// libansilove's picture of a text-mode file's bytes.
std::vector<std::uint8_t> TextModePng(EntryKind kind, const std::string& bytes, std::string& reason) {
    TextModePicture picture =
        DrawTextModePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                            TextModeFormatOf(kind).value_or(TextModeFormat::XBin));
    reason = picture.reason;
    return std::move(picture.png);
}

// Closes the descriptors it holds when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string BatchWorker::Answer(const std::string& message) {
    RenderTask task;
    if (!DecodeTask(message, task) || task.job >= plan_.jobs.size())
        return EncodeAnswer(Failure("the worker was handed a task it cannot read"));
    if (task.kind == RenderTask::Kind::File && options_.makeJob)
        return EncodeAnswer(options_.makeJob(task.job, outDirFd_));
    return EncodeAnswer(task.kind == RenderTask::Kind::Pack ? RenderPack(task) : Render(task));
}

// The pack's walk in this worker, each entry rendered as the walk reaches
// it; the walk stops at a stop signal and when nothing more can be written.
RenderAnswer BatchWorker::RenderPack(const RenderTask& task) {
    RenderAnswer answer;
    PackTasks tasks([&](const std::string& pack, const std::string& problem, bool failure) {
        answer.told.push_back({pack, problem, failure});
    });
    const BatchJob& job = plan_.jobs[task.job];
    if (!tasks.Start(job, task.job)) {
        answer.told.push_back({job.source, "cannot be read as a pack", true});
        return answer;
    }
    RenderTask entry;
    std::string name;
    while (StopSignal() == 0 && tasks.Next(entry, name) && StopSignal() == 0) {
        RenderAnswer one = entry.kind == RenderTask::Kind::Unreadable ? Failure(entry.reason)
                           : entry.kind == RenderTask::Kind::Skipped  ? SkippedAnswer(entry.what)
                                                                      : Render(entry);
        answer.pictures.push_back({one.status, name, entry.output, one.reason, one.kind});
        if (one.status == RenderAnswer::Status::FailedAndStop) break;
    }
    return answer;
}

// The drive the program reads an entry from, and the name it is handed
// there; for a file none, and the name of the descriptor that holds it. An
// entry of a text-mode format is not the program's to read.
std::unique_ptr<Drive> BatchWorker::ProgramDrive(const RenderTask& task, int fd, std::string& programName) {
    const BatchJob& job = plan_.jobs[task.job];
    if (task.kind == RenderTask::Kind::Entry) {
        if (EntryGroupOf(task.what) != EntryGroup::TextArt) return nullptr;
        programName = task.file.name;
        return std::unique_ptr<Drive>(NewMemoryDrive(task.file));
    }
    if (task.kind == RenderTask::Kind::EntryInPack) {
        // The program reads the entry from the pack, under a name its command
        // line carries (blanks made "_") that the drive resolves to the entry.
        ServedDirectory served = ServeFirstArgument({job.source});
        if (served.drive == nullptr) return nullptr;
        Text entryName = TextOf(task.entry.c_str());
        Text carried = CarriableName(entryName);
        programName.assign(carried.chars, static_cast<std::size_t>(carried.length));
        return std::unique_ptr<Drive>(WithAlias(served.drive, carried, entryName));
    }
    // The program reads the file this descriptor holds, whatever its name.
    programName = "/proc/self/fd/" + std::to_string(fd);
    if (access(programName.c_str(), F_OK) != 0) programName = job.source;
    return nullptr;
}

// What the task's file or entry is, and for a text-mode format all its
// bytes: a file is read here (text art, unless files are taken by kind), a
// hard link through the pack's drive, an entry's kind came with it. A reason
// when it cannot be read.
EntryKind BatchWorker::Decide(const RenderTask& task, int fd, std::uint64_t size, Drive* drive,
                              const std::string& programName, std::string& whole, std::string& reason) {
    if (task.kind == RenderTask::Kind::Entry) {
        if (EntryGroupOf(task.what) == EntryGroup::TextMode) whole = task.file.bytes;
        return task.what;
    }
    if (task.kind == RenderTask::Kind::File && !filesByKind_) return EntryKind::Text;
    EntryContent content;
    EntryKind kind = EntryKind::Text;
    if (task.kind == RenderTask::Kind::File) {
        content = ReadFileContent(fd, size, EntryKindSampleRoom, reason);
        kind = KindOfContent(content, plan_.jobs[task.job].source);
        if (reason.empty() && EntryGroupOf(kind) == EntryGroup::TextMode && size <= TextModeFileRoom)
            content = ReadFileContent(fd, size, TextModeFileRoom, reason);
    } else {
        content = ReadThroughDrive(*drive, programName);
        kind = KindOfContent(content, task.entry);
    }
    if (reason.empty() && EntryGroupOf(kind) == EntryGroup::TextMode) {
        reason = TextModeUnreadable(content);
        whole = std::move(content.bytes);
    }
    return kind;
}

RenderAnswer BatchWorker::Render(const RenderTask& task) {
    const BatchJob& job = plan_.jobs[task.job];
    const std::string& output = task.kind == RenderTask::Kind::File ? job.output : task.output;
    Descriptor input;
    input.fd = open(job.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (input.fd < 0) return Failure(std::strerror(errno));
    struct stat source {};
    if (fstat(input.fd, &source) != 0 || !S_ISREG(source.st_mode)) return Failure("not a regular file");
    std::string programName;
    std::unique_ptr<Drive> drive = ProgramDrive(task, input.fd, programName);
    if (drive == nullptr && task.kind == RenderTask::Kind::EntryInPack)
        return Failure("cannot be read as a pack");
    std::string whole;
    std::string reason;
    EntryKind kind = Decide(task, input.fd, static_cast<std::uint64_t>(source.st_size), drive.get(),
                            programName, whole, reason);
    if (!reason.empty()) return Failure(reason);
    EntryGroup group = EntryGroupOf(kind);
    if (group != EntryGroup::TextArt && group != EntryGroup::TextMode) return SkippedAnswer(kind);

    std::string name;
    Descriptor folder;
    folder.fd = OpenOutputFolder(outDirFd_, output, name, reason);
    if (folder.fd < 0) return Failure(reason);
    reason = RefusalToReplace(folder.fd, name, &source);
    if (!reason.empty()) return Failure("will not replace " + options_.outDir + "/" + output + ": " + reason);
    std::vector<std::uint8_t> png = group == EntryGroup::TextMode
                                        ? TextModePng(kind, whole, reason)
                                        : ProgramPng(job, programName, std::move(drive), reason);
    if (!reason.empty()) return Failure(reason);
    if (StopSignal() != 0) _exit(0);
    int error = WriteWholeFile(folder.fd, name, png);
    RenderAnswer answer = AnswerOf(RenderAnswer::Status::Rendered, "");
    if (error != 0) {
        bool fatal = error == ENOSPC || error == EDQUOT || error == EROFS;
        answer = AnswerOf(fatal ? RenderAnswer::Status::FailedAndStop : RenderAnswer::Status::Failed,
                          "cannot write " + options_.outDir + "/" + output + ": " + std::strerror(error));
    }
    answer.kind = kind;
    return answer;
}

// The program's picture of what it reads under programName (on drive, when
// there is one), in the job's view.
std::vector<std::uint8_t> BatchWorker::ProgramPng(const BatchJob& job, const std::string& programName,
                                                  std::unique_ptr<Drive> drive, std::string& reason) {
    if (renderer_ == nullptr) renderer_ = std::make_unique<PictureRenderer>();
    const RenderedFile& picture = renderer_->Render(
        programName, job.picture != nullptr ? *job.picture : options_.picture, "", std::move(drive));
    reason = NoPictureReason(picture, *renderer_);
    return picture.png;
}
