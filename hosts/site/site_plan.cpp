/*
 * Turns inputs into a tree of folders, packs and pictures, in which a site path belongs to one
 * thing only. AddInput runs the batch's own plan, adds loose pictures straight away and makes a
 * container for a pack, whose steps the callback then feeds to AddPackStep. The two path maps hold
 * what has been placed so far; a clash is recorded as a conflict and the newcomer is left out.
 * Steps must come in walk order, because levels and names act as stacks of the packs now open.
 */
#include "hosts/site/site_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hosts/render/batch_plan.h"

namespace {

// Empty parts are kept, so the result has at least one element and callers may use back() and
// size() - 1: "a/b" gives {"a", "b"}, and "" gives {""}.
std::vector<std::string> SplitParts(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Drops the last four characters without looking at them, so the name must end in .png:
// "a/x.ans.png" becomes "a/x.ans". Four characters or fewer come back unchanged.
std::string RemovePngSuffix(const std::string& output) {
    return output.size() > 4 ? output.substr(0, output.size() - 4) : output;
}

// path, and below it the site's name for part.
void AppendPart(std::string& path, const std::string& part) {
    if (!path.empty()) path += '/';
    path += SitePart(part);
}

}  // namespace

std::string SitePath(const std::string& output) {
    std::string path;
    for (const std::string& part : SplitParts(output)) AppendPart(path, part);
    return path;
}

std::string SitePicturePath(const std::string& output) { return SitePath(RemovePngSuffix(output)); }

// Works on a copy so that trailing slashes can go first: "packs/a.zip/" gives "a.zip". A lone "/"
// gives an empty name.
std::string LastPart(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

PackPlanStep PlanPartOf(const PackStep& step) {
    return {step.kind, step.depth, step.name, step.place, step.problem, step.failure};
}

// Depth stays 0, so PackEnded puts the problem on the outer pack's own container.
PackPlanStep UnreadablePack() {
    PackPlanStep step;
    step.kind = PackStep::Kind::PackEnd;
    step.problem = "cannot be read as a pack";
    step.failure = true;
    return step;
}

// The top is container 0 under the empty path. Folder and AddPicture rely on that number, so the
// plan must come in without containers.
SitePlanner::SitePlanner(SitePlan& plan) : plan_(plan) {
    plan_.containers.emplace_back();
    containerAt_[""] = 0;
}

void SitePlanner::AddInput(const std::string& input, const std::string& outDir, int outDirFd,
                           const KnownPack& knownPack, const PackSteps& packSteps) {
    BatchPlan batch = PlanBatch({input}, outDir, outDirFd, knownPack);
    for (const std::string& conflict : batch.conflicts) plan_.conflicts.push_back(conflict);
    for (const std::string& moved : batch.movedPacks) plan_.problems.push_back({moved, true});
    for (const BatchJob& job : batch.jobs) {
        if (!job.pack) {
            AddPicture(0, SplitParts(RemovePngSuffix(job.output)), LastPart(job.source), job.source, "");
            continue;
        }
        std::size_t pack = Pack(job.output, job.source);
        if (pack == NoIndex) continue;
        PackInPlan planning;
        // planning lasts for this turn of the loop and the job it points to for this call, so
        // packSteps must be done with both when it returns.
        planning.job = &job;
        planning.levels = {pack};
        planning.names = {job.source};
        packSteps(planning);
    }
    for (const BatchProblem& problem : batch.problems)
        plan_.problems.push_back(
            {problem.path + ": " + problem.reason + (problem.skipped ? ", skipped" : ""), problem.skipped});
}

std::size_t SitePlanner::AddPackStep(PackInPlan& pack, const PackPlanStep& step) {
    switch (step.kind) {
        case PackStep::Kind::InnerPack:
            return InnerPack(pack, step);
        case PackStep::Kind::PackEnd:
            PackEnded(pack, step);
            return NoIndex;
        case PackStep::Kind::Entry:
            break;
    }
    // Entries of a refused inner pack, and of packs below it, have no container to go to and are
    // dropped until PackEnded clears refusedDepth.
    if (pack.refusedDepth != NoIndex || step.depth >= pack.levels.size()) return NoIndex;
    return AddPicture(pack.levels[step.depth],
                      SplitParts(RemovePngSuffix(pack.job->output + "/" + step.place)), step.name,
                      pack.job->source, step.name);
}

// A pack inside a pack: a container of its own, in the folder the batch
// gives its pictures.
std::size_t SitePlanner::InnerPack(PackInPlan& pack, const PackPlanStep& step) {
    // The depth must be 1 or more here, as the parent is read at depth - 1. names is kept up even
    // inside a refused pack, since PackEnded needs names[depth] for its message. For x/b.zip in
    // a.zip it holds "a.zip" and "a.zip: x/b.zip".
    std::string line = pack.names[step.depth - 1] + ": " + step.name;
    pack.names.resize(step.depth);
    pack.names.push_back(line);
    if (pack.refusedDepth != NoIndex) return NoIndex;
    std::string path = SitePath(pack.job->output + "/" + step.place);
    if (containerAt_.count(path) != 0 || pictureAt_.count(path) != 0) {
        Conflict(path, "the pack " + pack.names[step.depth - 1], "the pack " + line);
        // No level is pushed for a refused pack, so this mark is what keeps its entries out of the
        // parent. Packs nested in it return above and cannot change the mark.
        pack.refusedDepth = step.depth;
        return NoIndex;
    }
    std::size_t inner =
        NewContainer(pack.levels[step.depth - 1], path, LastPart(step.name), true, pack.job->source);
    plan_.containers[inner].inner = true;
    pack.levels.resize(step.depth);
    pack.levels.push_back(inner);
    return inner;
}

// The end of the pack at the step's depth: why it stopped early goes on its
// page (an inner pack refused: on the outer pack's).
void SitePlanner::PackEnded(PackInPlan& pack, const PackPlanStep& step) {
    bool refused = pack.refusedDepth != NoIndex && step.depth >= pack.refusedDepth;
    if (!step.problem.empty()) {
        // levels[0] is the outermost pack, which has a container even when the inner one was
        // refused. A later problem replaces an earlier one on the container, while plan_.problems
        // keeps both.
        std::size_t container =
            !refused && step.depth < pack.levels.size() ? pack.levels[step.depth] : pack.levels[0];
        plan_.containers[container].problem = step.problem;
        plan_.problems.push_back({pack.names[step.depth] + ": " + step.problem, !step.failure});
    }
    // Only the end of the refused pack itself lifts the refusal; with refusedDepth 1, an end at
    // depth 2 leaves it in place.
    if (pack.refusedDepth == step.depth) pack.refusedDepth = NoIndex;
    // Closes this level, so that the next entry at depth - 1 lands in the parent. At depth 0 the
    // outer pack keeps its container and name.
    if (step.depth > 0 && pack.levels.size() > step.depth) pack.levels.resize(step.depth);
    pack.names.resize(step.depth > 0 ? step.depth : 1);
}

std::string SitePlanner::Describe(std::size_t container) const {
    const SiteContainer& c = plan_.containers[container];
    return c.pack ? "the pack " + c.source : "the folder " + c.path;
}

void SitePlanner::Conflict(const std::string& path, const std::string& first, const std::string& second) {
    plan_.conflicts.push_back(first + " and " + second + " would both make the page art/" + path);
}

// The folder container at the site path made of parts (the top for none).
std::size_t SitePlanner::Folder(const std::vector<std::string>& parts, std::size_t count) {
    // For {"1996", "ansi", "a.ans"} and a count of 2 this finds or makes 1996, then 1996/ansi, and
    // returns the latter.
    std::size_t at = 0;
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        AppendPart(path, parts[i]);
        auto found = containerAt_.find(path);
        if (found != containerAt_.end()) {
            at = found->second;
            continue;
        }
        auto picture = pictureAt_.find(path);
        if (picture != pictureAt_.end()) {
            Conflict(path, plan_.pictures[picture->second].source, "the folder " + parts[i]);
            return NoIndex;
        }
        at = NewContainer(at, path, parts[i], false, "");
    }
    return at;
}

// A pack's page in its folder of the batch (place).
std::size_t SitePlanner::Pack(const std::string& place, const std::string& source) {
    std::vector<std::string> parts = SplitParts(place);
    std::size_t folder = Folder(parts, parts.size() - 1);
    if (folder == NoIndex) return NoIndex;
    std::string path = plan_.containers[folder].path;
    AppendPart(path, parts.back());
    auto found = containerAt_.find(path);
    if (found != containerAt_.end()) {
        const SiteContainer& existing = plan_.containers[found->second];
        if (existing.pack && existing.source == source) return found->second;
        Conflict(path, Describe(found->second), "the pack " + source);
        return NoIndex;
    }
    if (pictureAt_.count(path) != 0) {
        Conflict(path, plan_.pictures[pictureAt_[path]].source, "the pack " + source);
        return NoIndex;
    }
    return NewContainer(folder, path, LastPart(source), true, source);
}

// Callers look the path up in both maps first, since the assignment to containerAt_ would replace
// an earlier entry. Containers are linked by index because push_back may move the vector's
// elements.
std::size_t SitePlanner::NewContainer(std::size_t parent, const std::string& path, const std::string& name,
                                      bool pack, const std::string& source) {
    SiteContainer container;
    container.path = path;
    container.name = name;
    container.pack = pack;
    container.source = source;
    container.parent = parent;
    plan_.containers.push_back(container);
    std::size_t index = plan_.containers.size() - 1;
    plan_.containers[parent].containers.push_back(index);
    containerAt_[path] = index;
    return index;
}

// parts: the picture's whole path below the top; in a pack the parts
// after the pack's own are only its place, and the pack lists it.
std::size_t SitePlanner::AddPicture(std::size_t pack, const std::vector<std::string>& parts,
                                    const std::string& name, const std::string& source,
                                    const std::string& entry) {
    std::string what = entry.empty() ? source : source + ": " + entry;
    std::size_t container = pack;
    std::string path;
    // Index 0 means a loose picture, whose folders are made on the way. A picture in a pack hangs
    // directly from the pack's container, however deep its path.
    if (pack == 0) {
        container = Folder(parts, parts.size() - 1);
        if (container == NoIndex) return NoIndex;
        path = plan_.containers[container].path;
        AppendPart(path, parts.back());
    } else {
        for (const std::string& part : parts) AppendPart(path, part);
    }
    if (containerAt_.count(path) != 0) {
        Conflict(path, Describe(containerAt_[path]), what);
        return NoIndex;
    }
    // The index is taken before the picture exists, so nothing may return between a successful
    // emplace and the push_back below.
    auto [at, added] = pictureAt_.emplace(path, plan_.pictures.size());
    if (!added) {
        const SitePicture& other = plan_.pictures[at->second];
        Conflict(path, other.entry.empty() ? other.source : other.source + ": " + other.entry, what);
        return NoIndex;
    }
    SitePicture picture;
    picture.path = path;
    picture.name = name;
    picture.fileName = parts.back();
    picture.source = source;
    picture.entry = entry;
    picture.container = container;
    plan_.pictures.push_back(picture);
    plan_.containers[container].pictures.push_back(plan_.pictures.size() - 1);
    return plan_.pictures.size() - 1;
}
