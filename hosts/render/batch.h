// The batch form: tessarin-render -o OUTDIR [--jobs N] [MODE] [options] INPUT...
//
// Every file of the plan (batch_plan.h) is decided by its content
// (hosts/kinds/entry_kind.h) and written to OUTDIR/RELATIVE-PATH.png by N
// worker processes (default: one per core, worker_pool.h), each rendering
// one task after another on its own machine (batch_worker.h): text art as
// by the single form, a text-mode format as libansilove draws it
// (hosts/kinds/text_mode_picture.h; the view's options do not apply);
// images, music, programs, documents and the rest get no picture and are
// counted by their group. A pack is walked once by the batch, in archive
// order, and each entry it lists is decided there and handed with its
// bytes to the next free worker, so that a pack costs one pass whatever N is.
//
// Nothing half-done is left behind and nothing outside OUTDIR is written:
// each picture is written under a temporary name in its folder and renamed
// when complete; subfolders are made inside OUTDIR and never followed when
// they are symbolic links; a file already where a picture goes is replaced
// only when it is a PNG. SIGINT or SIGTERM stops the workers within a
// second, removes their temporaries and ends with 130 or 143. A full disk
// (or a read-only file system) stops the batch.
//
// What a person sees: each failure on standard error with the file (and
// entry) and the reason, names shown as data (hosts/text/visible_name.h);
// on a terminal, the progress line (progress_line.h); at the end one summary
// line on standard output: "rendered R, failed F, skipped 215 images, 6
// music, 3 programs, 2 documents, 4 other in T s" (the groups that have
// any; "skipped 0" when none; what the plan passes over, such as a FIFO,
// is "other").
//
// Exit codes: 0 nothing failed (skipped files and entries are no
// failures), 1 some file failed, a pack could not be read to its end, or
// OUTDIR cannot be used, 2 a bad command line (two inputs for one picture, a
// picture that would replace an input, OUTDIR given as an input), 130 / 143
// stopped by SIGINT / SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/render/picture_renderer.h"
#include "hosts/render/worker_messages.h"

// How the pictures of a planned file's job are made when the batch's user
// makes them itself (the gallery: every picture of one file, into the
// job's folder): run in a worker with the job's index in the plan and the
// output folder open as outDirFd, it answers as the worker's own rendering
// does.
using MakeJob = std::function<RenderAnswer(std::size_t job, int outDirFd)>;

struct BatchOptions {
    std::string outDir;
    int jobs = 0;  // 0: one per core
    PictureOptions picture;
    std::vector<std::string> inputs;
    bool summary = true;  // the summary line on standard output at the end
    MakeJob makeJob;      // a file's job made by the user, not rendered by the batch
};

// One picture the batch made, failed to make or skipped: what it came from
// (a file, or "PACK: ENTRY"), its path below OUTDIR (where it would go, when
// skipped), and why it failed; one skipped is not rendered, its kind's
// label the reason ("PNG image").
struct BatchPicture {
    std::string name;
    std::string output;
    bool rendered = false;
    std::string reason;
    std::string detail;  // what a job its user makes told (BatchOptions::makeJob)
    bool skipped = false;
    EntryKind kind = EntryKind::Text;  // what it is, once decided
};
using PictureDone = std::function<void(const BatchPicture&)>;

// Renders every input into options.outDir; onPicture, when given, is told of
// each picture as its worker answers. Returns the exit code.
int RunBatch(const BatchOptions& options, const PictureDone& onPicture = {});

// The workers a batch starts for its jobs option (0: one per core).
std::size_t WorkersFor(int jobs);
// Whether one worker walks a pack whole, rather than the batch handing out
// its entries one by one: when there are at least as many packs as workers,
// for a pack of no more than an even share of all their bytes.
bool WalkedWhole(std::uint64_t packBytes, std::uint64_t allPackBytes, std::size_t packs, std::size_t workers);

struct BatchPlan;
// The same for jobs planned elsewhere (options.inputs unused): the output
// folder is made and checked, and the plan's jobs are rendered into it. Its
// planner has decided what its files are: each is the program's picture (or
// options.makeJob's), not taken by its kind; a pack job's entries are.
int RunPlannedBatch(const BatchOptions& options, const BatchPlan& plan, const PictureDone& onPicture = {});
