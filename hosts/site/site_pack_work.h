// A changed pack examined whole by one of the batch's workers, so that the
// packs of an archive are read in parallel: the worker walks it once and
// writes, at their places in the staging folder, the pack's copy, each
// inner pack's copy, each entry's copy and the pictures of its kind; and
// beside them what the main process needs to plan and record the pack (the
// steps of its tree, each entry's record, each file written with its hash),
// in the manifest's own format. The main process reads that back, in input
// order, as it replays an unchanged pack from the last run's record.
//
// Every place comes from the pack's folder as the batch plans it (the job's
// output) and the places the walk gives, as the planner makes them
// (site_plan.h), so the files are where the plan puts them.
#pragma once

#include <string>
#include <unordered_map>

#include "hosts/render/worker_messages.h"
#include "hosts/site/site_manifest.h"

// The folder below the staging folder where the workers' results go (gone
// before the staging folder's files move into the site).
inline constexpr const char* WalkResultsName = "~walks";

struct SitePackJob {
    std::string source;  // the pack on the host
    std::string output;  // its folder below OUTDIR, as the batch plans it
    std::string result;  // where its result goes, below the staging folder
    // The entries whose pictures the last run made and may keep: by name,
    // the hash of the bytes they were made from. Those are not copied or
    // drawn again when their bytes are the same.
    std::unordered_map<std::string, std::string> kept;
};

// The worker's part, in the staging folder at stagingDir, open as
// stagingFd. The answer says only that the result is written; what went
// wrong with the pack or its entries is in the result.
RenderAnswer ExamineSitePack(const SitePackJob& job, const std::string& stagingDir, int stagingFd);

// What the worker wrote for the pack: sources (the pack's identity and
// hash; none when it could not be read), packSteps (its steps), pictures
// (each entry's record, by its folder below art/; a record with a problem
// has no files) and files (every file written, with its hash).
// False when the result is missing or not whole.
bool ReadSitePackResult(int stagingFd, const std::string& result, Manifest& walked);
