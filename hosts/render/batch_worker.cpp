#include "hosts/render/batch_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosts/render/output_file.h"
#include "hosts/render/pack_tasks.h"
#include "hosts/render/worker_pool.h"
#include "platform/cp437.h"
#include "platform/current_directory.h"

namespace {

// The program's last line on its console, as UTF-8 (a run-time error report).
std::string LastConsoleLine(const std::string& console) {
    std::size_t end = console.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    std::size_t start = console.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return Cp437AsUtf8(std::string_view(console).substr(start, end + 1 - start));
}

// The folder that will hold output (below OUTDIR), made where missing; -1
// with a reason when it cannot be, or when a part of it is a symbolic link
// or not a folder (nothing is written outside OUTDIR).
int OpenOutputFolder(int outDirFd, const std::string& output, std::string& name, std::string& reason) {
    int folder = dup(outDirFd);
    std::string::size_type start = 0;
    std::string::size_type slash;
    while (folder >= 0 && (slash = output.find('/', start)) != std::string::npos) {
        std::string part = output.substr(start, slash - start);
        start = slash + 1;
        if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = "cannot make the folder " + output.substr(0, slash) + ": " + std::strerror(errno);
        } else {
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
    while (StopSignal() == 0 && tasks.Next(entry, name)) {
        RenderAnswer one = entry.kind == RenderTask::Kind::Unreadable
                               ? Failure("a hard link inside a pack inside a pack is not read")
                               : Render(entry);
        answer.pictures.push_back({one.status, name, entry.output, one.reason});
        if (one.status == RenderAnswer::Status::FailedAndStop) break;
    }
    return answer;
}

RenderAnswer BatchWorker::Render(const RenderTask& task) {
    const BatchJob& job = plan_.jobs[task.job];
    bool entry = task.kind != RenderTask::Kind::File;
    const std::string& output = entry ? task.output : job.output;
    Descriptor input;
    input.fd = open(job.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (input.fd < 0) return Failure(std::strerror(errno));
    struct stat source {};
    if (fstat(input.fd, &source) != 0 || !S_ISREG(source.st_mode)) return Failure("not a regular file");
    std::string name;
    std::string reason;
    Descriptor folder;
    folder.fd = OpenOutputFolder(outDirFd_, output, name, reason);
    if (folder.fd < 0) return Failure(reason);
    reason = RefusalToReplace(folder.fd, name, &source);
    if (!reason.empty()) return Failure("will not replace " + options_.outDir + "/" + output + ": " + reason);

    std::string programName;
    std::unique_ptr<Drive> drive;
    if (task.kind == RenderTask::Kind::Entry) {
        programName = task.file.name;
        drive.reset(NewMemoryDrive(task.file));
    } else if (task.kind == RenderTask::Kind::EntryInPack) {
        // The program reads the entry from the pack, under a name its command
        // line carries (blanks made "_") that the drive resolves to the entry.
        ServedDirectory served = ServeFirstArgument({job.source});
        if (served.drive == nullptr) return Failure("cannot be read as a pack");
        Text entryName = TextOf(task.entry.c_str());
        Text carried = CarriableName(entryName);
        drive.reset(WithAlias(served.drive, carried, entryName));
        programName.assign(carried.chars, static_cast<std::size_t>(carried.length));
    } else {
        // The program reads the file this descriptor holds, whatever its name.
        programName = "/proc/self/fd/" + std::to_string(input.fd);
        if (access(programName.c_str(), F_OK) != 0) programName = job.source;
    }
    if (renderer_ == nullptr) renderer_ = std::make_unique<PictureRenderer>();
    const RenderedFile& picture = renderer_->Render(
        programName, job.picture != nullptr ? *job.picture : options_.picture, "", std::move(drive));
    if (picture.exitCode == 1)
        reason = "cannot be opened";
    else if (picture.exitCode == 124)
        reason = "the view did not end within the time limit";
    else if (picture.exitCode != 0)
        reason = LastConsoleLine(renderer_->console());
    else if (!picture.shown)
        reason = "the view ended before its picture was shown";
    else if (picture.png.empty())
        reason = "the picture could not be encoded";
    if (!reason.empty()) return Failure(reason);
    if (StopSignal() != 0) _exit(0);
    int error = WriteWholeFile(folder.fd, name, picture.png);
    if (error == 0) return AnswerOf(RenderAnswer::Status::Rendered, "");
    bool fatal = error == ENOSPC || error == EDQUOT || error == EROFS;
    return AnswerOf(fatal ? RenderAnswer::Status::FailedAndStop : RenderAnswer::Status::Failed,
                    "cannot write " + options_.outDir + "/" + output + ": " + std::strerror(error));
}
