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
// A file whose content is an archive (a pack, packs/pack.h), named
// directly or met in a folder, is one job for all its entries: each regular
// entry the selector lists goes to PACK/ENTRY-PATH.png in the pack's place
// (pack_pictures.h), PACK being the pack's name without its extension. When
// that folder is taken (ART.ZIP beside a folder ART, or beside ART.7Z), the
// pack's pictures go to PACK~2 (PACK~3, ...) instead, and the plan says so.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

struct PictureOptions;

struct BatchJob {
    std::string source;  // the path to read
    std::string output;  // below OUTDIR: a file's picture, or a pack's folder of pictures
    bool pack = false;
    const PictureOptions* picture = nullptr;  // a file's view when not the batch's own
};

// How a person is told of a job.
inline std::string JobName(const BatchJob& job) { return job.source; }

struct BatchProblem {
    std::string path;
    std::string reason;
    bool skipped = false;  // not a file to render (reported, not a failure)
};

struct BatchPlan {
    std::vector<BatchJob> jobs;
    std::vector<BatchProblem> problems;
    // Packs whose pictures moved aside: one line each, to be reported.
    std::vector<std::string> movedPacks;
    // Reasons the batch cannot start: two inputs with one picture name, a
    // picture that would replace an input, OUTDIR given as an input folder.
    std::vector<std::string> conflicts;
};

// outDirFd is the output folder when it exists already (else -1).
// knownPack, when given, tells of a file whether it is a pack (1) or not
// (0) when its caller knows already (-1: the plan looks at its content).
using KnownPack = std::function<int(const std::string& path, const struct stat& info)>;
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, int outDirFd,
                    const KnownPack& knownPack = {});
