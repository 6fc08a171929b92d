// A batch worker's side: one task (worker_messages.h) to one picture below
// OUTDIR, written whole under a temporary name and renamed; or a whole pack
// walked here (pack_tasks.h), every entry to its picture. A file's kind is
// decided here, from its first bytes, its size and its tail (entry_content.h),
// and so is a tar hard link's, read through the pack's drive; a pack entry's
// came with it. Text art reaches the program: a file as /proc/self/fd/N of a
// descriptor the worker opened, and a pack entry as the one file of a memory
// drive (platform/drive.h) served as the program's current drive, so that
// any name is read, blanks and control characters included, and nothing of
// an entry touches the disk. A text-mode format is drawn by libansilove
// (hosts/kinds/text_mode_picture.h) from all its bytes; any other kind is
// answered as skipped, and nothing of it is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"
#include "hosts/render/picture_renderer.h"
#include "hosts/render/worker_messages.h"

class BatchWorker {
public:
    // filesByKind: each file of the plan is taken by its kind; else each is
    // the program's picture (a plan made elsewhere has decided its files).
    BatchWorker(const BatchOptions& options, const BatchPlan& plan, int outDirFd, bool filesByKind)
        : options_(options), plan_(plan), outDirFd_(outDirFd), filesByKind_(filesByKind) {}
    BatchWorker(const BatchWorker&) = delete;
    BatchWorker& operator=(const BatchWorker&) = delete;

    // The encoded answer to an encoded task.
    std::string Answer(const std::string& task);

private:
    RenderAnswer Render(const RenderTask& task);
    RenderAnswer RenderPack(const RenderTask& task);
    std::unique_ptr<Drive> ProgramDrive(const RenderTask& task, int fd, std::string& programName);
    EntryKind Decide(const RenderTask& task, int fd, std::uint64_t size, Drive* drive,
                     const std::string& programName, std::string& whole, std::string& reason);
    std::vector<std::uint8_t> ProgramPng(const BatchJob& job, const std::string& programName,
                                         std::unique_ptr<Drive> drive, std::string& reason);

    const BatchOptions& options_;
    const BatchPlan& plan_;
    int outDirFd_;
    bool filesByKind_;
    std::unique_ptr<PictureRenderer> renderer_;  // made in the worker, at its first task
};
