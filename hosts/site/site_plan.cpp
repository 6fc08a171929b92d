#include "hosts/site/site_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "hosts/render/batch_plan.h"
#include "hosts/render/pack_pictures.h"
#include "hosts/render/pack_tasks.h"
#include "packs/pack.h"

namespace {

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

std::string LastPart(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

namespace {

class Builder {
public:
    explicit Builder(SitePlan& plan) : plan_(plan) {
        plan_.containers.emplace_back();
        containerAt_[""] = 0;
    }

    void AddInput(const std::string& input, const std::string& outDir, int outDirFd,
                  const KnownPack& knownPack) {
        BatchPlan batch = PlanBatch({input}, outDir, outDirFd, knownPack);
        for (const std::string& conflict : batch.conflicts) plan_.conflicts.push_back(conflict);
        for (const std::string& moved : batch.movedPacks) plan_.problems.push_back({moved, true});
        for (const BatchJob& job : batch.jobs) {
            if (job.pack)
                AddPack(job);
            else
                AddPicture(0, SplitParts(RemovePngSuffix(job.output)), LastPart(job.source), job.source, "");
        }
        for (const BatchProblem& problem : batch.problems)
            plan_.problems.push_back(
                {problem.path + ": " + problem.reason + (problem.skipped ? ", skipped" : ""),
                 problem.skipped});
    }

private:
    std::string Describe(std::size_t container) const {
        const SiteContainer& c = plan_.containers[container];
        return c.pack ? "the pack " + c.source : "the folder " + c.path;
    }

    void Conflict(const std::string& path, const std::string& first, const std::string& second) {
        plan_.conflicts.push_back(first + " and " + second + " would both make the page art/" + path);
    }

    // The folder container at the site path made of parts (the top for none).
    std::size_t Folder(const std::vector<std::string>& parts, std::size_t count) {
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

    std::size_t Pack(const std::string& place, const std::string& source) {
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

    // A pack's page in its folder of the batch (job.output), with a picture
    // for each entry the batch would render, in archive order, walked as
    // the batch walks it: a pack inside it is a pack of its own, with its
    // page in the folder the batch gives its pictures.
    void AddPack(const BatchJob& job) {
        std::size_t pack = Pack(job.output, job.source);
        if (pack == NoIndex) return;
        std::map<std::string, std::size_t> innerNamed;  // by its name in the walk
        PackTasks tasks([&](const std::string& name, const std::string& why, bool failure) {
            auto inner = innerNamed.find(name);
            plan_.containers[inner == innerNamed.end() ? pack : inner->second].problem = why;
            plan_.problems.push_back({name + ": " + why, !failure});
        });
        if (!tasks.Start(job, 0)) {
            plan_.containers[pack].problem = "cannot be read as a pack";
            plan_.problems.push_back({job.source + ": cannot be read as a pack", false});
            return;
        }
        std::vector<std::size_t> levels{pack};  // the container of each pack being walked
        RenderTask task;
        std::string name;
        while (tasks.Next(task, name)) {
            levels.resize(std::min(levels.size(), tasks.Depth()));
            for (std::size_t depth = 1; depth < tasks.Depth(); ++depth) {
                if (depth < levels.size() &&
                    plan_.containers[levels[depth]].path == SitePath(tasks.FolderAt(depth)))
                    continue;
                levels.resize(depth);
                std::size_t inner = InnerPack(levels.back(), tasks, depth, job.source);
                if (inner == NoIndex) break;
                innerNamed[tasks.NameAt(depth)] = inner;
                levels.push_back(inner);
            }
            if (levels.size() != tasks.Depth()) continue;
            AddPicture(levels.back(), SplitParts(RemovePngSuffix(task.output)), task.entry, job.source,
                       task.entry);
        }
    }

    // The pack walked at depth, inside the pack outer: its own container.
    std::size_t InnerPack(std::size_t outer, const PackTasks& tasks, std::size_t depth,
                          const std::string& source) {
        std::string path = SitePath(tasks.FolderAt(depth));
        const std::string& name = tasks.NameAt(depth);
        std::string entry = name.substr(std::min(name.size(), tasks.NameAt(depth - 1).size() + 2));
        if (containerAt_.count(path) != 0 || pictureAt_.count(path) != 0) {
            Conflict(path, "the pack " + tasks.NameAt(depth - 1), "the pack " + name);
            return NoIndex;
        }
        std::size_t inner = NewContainer(outer, path, LastPart(entry), true, source);
        plan_.containers[inner].inner = true;
        return inner;
    }

    std::size_t NewContainer(std::size_t parent, const std::string& path, const std::string& name, bool pack,
                             const std::string& source) {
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
    void AddPicture(std::size_t pack, const std::vector<std::string>& parts, const std::string& name,
                    const std::string& source, const std::string& entry) {
        std::string what = entry.empty() ? source : source + ": " + entry;
        std::size_t container = pack;
        std::string path;
        if (pack == 0) {
            container = Folder(parts, parts.size() - 1);
            if (container == NoIndex) return;
            path = plan_.containers[container].path;
            AppendPart(path, parts.back());
        } else {
            for (const std::string& part : parts) AppendPart(path, part);
        }
        if (containerAt_.count(path) != 0) {
            Conflict(path, Describe(containerAt_[path]), what);
            return;
        }
        auto [at, added] = pictureAt_.emplace(path, plan_.pictures.size());
        if (!added) {
            const SitePicture& other = plan_.pictures[at->second];
            Conflict(path, other.entry.empty() ? other.source : other.source + ": " + other.entry, what);
            return;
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
    }

    SitePlan& plan_;
    std::map<std::string, std::size_t> containerAt_;
    std::map<std::string, std::size_t> pictureAt_;
};

}  // namespace

SitePlan PlanSite(const std::vector<std::string>& inputs, const std::string& outDir, int outDirFd,
                  const KnownPack& knownPack) {
    SitePlan plan;
    Builder builder(plan);
    for (const std::string& input : inputs) builder.AddInput(input, outDir, outDirFd, knownPack);
    return plan;
}
