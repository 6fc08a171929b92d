// A batch worker's side: one task (worker_messages.h) to one picture below
// OUTDIR, written whole under a temporary name and renamed; or a whole pack
// walked here (pack_tasks.h), every entry to its picture. A file reaches
// the program as /proc/self/fd/N of a descriptor the worker opened, and a
// pack entry as the one file of a memory drive (platform/drive.h) served as
// the program's current drive, so that any name is read, blanks and control
// characters included, and nothing of an entry touches the disk.
#pragma once

#include <memory>
#include <string>

#include "hosts/render/batch.h"
#include "hosts/render/batch_plan.h"
#include "hosts/render/picture_renderer.h"
#include "hosts/render/worker_messages.h"

class BatchWorker {
public:
    BatchWorker(const BatchOptions& options, const BatchPlan& plan, int outDirFd)
        : options_(options), plan_(plan), outDirFd_(outDirFd) {}
    BatchWorker(const BatchWorker&) = delete;
    BatchWorker& operator=(const BatchWorker&) = delete;

    // The encoded answer to an encoded task.
    std::string Answer(const std::string& task);

private:
    RenderAnswer Render(const RenderTask& task);
    RenderAnswer RenderPack(const RenderTask& task);

    const BatchOptions& options_;
    const BatchPlan& plan_;
    int outDirFd_;
    std::unique_ptr<PictureRenderer> renderer_;  // made in the worker, at its first task
};
