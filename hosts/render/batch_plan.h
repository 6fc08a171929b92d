// What a batch renders: every INPUT file, and every file found by walking
// every INPUT folder, each with the name of its picture below OUTDIR.
//
// A folder is walked recursively in name order. Hidden names (beginning with
// a dot) and symbolic links to folders are passed over; a symbolic link to a
// file is followed; anything else that is not a regular file (FIFO, socket,
// device, broken link, link loop) is reported and skipped. The output folder
// is never walked, so that earlier pictures are not taken as art.
//
// The picture of a file found in folder F is RELATIVE-PATH.png, where
// RELATIVE-PATH is its path below F; of a file named directly, its whole
// name plus .png (fil-ping.ans gives fil-ping.ans.png).
//
// A file whose content is an archive (a pack, platform/pack.h), named
// directly or met in a folder, is rendered entry by entry: each regular
// entry to PACK/ENTRY-PATH.png in the pack's place (pack_pictures.h), PACK
// being the pack's name without its extension. A pack that cannot be read
// to its end is reported as a problem; the entries before the damage are
// rendered.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "hosts/render/picture_renderer.h"

struct BatchJob {
    std::string source;  // the path to read
    std::string output;  // the picture's path below OUTDIR
    std::string entry;   // in a pack: the entry's name (the program's argument); else empty
    const PictureOptions* picture = nullptr;  // when set, instead of the batch's own
};

// How a person is told of a job: its path, and in a pack the entry too.
inline std::string JobName(const BatchJob& job) {
    return job.entry.empty() ? job.source : job.source + ": " + job.entry;
}

struct BatchProblem {
    std::string path;
    std::string reason;
    bool skipped = false;  // not a file to render (reported, not a failure)
};

struct BatchPlan {
    std::vector<BatchJob> jobs;
    std::vector<BatchProblem> problems;
    // Reasons the batch cannot start: two inputs with one picture name, a
    // picture that would replace an input, OUTDIR given as an input folder.
    std::vector<std::string> conflicts;
};

// outDirFd is the output folder when it exists already (else -1).
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, int outDirFd);
