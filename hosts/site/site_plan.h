// What the gallery shows: the input tree as the batch export walks it
// (batch_plan.h), as folders, packs and pictures, each with its place in
// the site. A pack's own contents come as the steps of its tree
// (pack_tree_walk.h), from a walk or from the last run's record of them.
//
// The site's own pages and assets sit at its top level (index.html,
// site.css, search.html, artists/, groups/, viewer/, ...); everything that
// comes from the input lives below art/, where every folder, pack and
// picture has a folder of its own, named after its input name (a pack
// without its extension, as in the batch export). The names the site adds
// inside those folders are index.html and names beginning with one "~"; an
// input name that would be one of them ("index.html" in any case, or any
// name beginning with "~") gets one more "~" in front, so no input can ever
// take the place of a generated file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/render/batch_plan.h"
#include "hosts/render/pack_tree_walk.h"
#include "hosts/site/site_text.h"

inline constexpr std::size_t NoIndex = static_cast<std::size_t>(-1);

struct SitePicture {
    std::string path;      // its folder below art/, parts joined by "/"
    std::string name;      // as shown: the file's name, or the entry's path in its pack (host bytes)
    std::string fileName;  // the art's copy in its folder, and its name in the viewer
    std::string source;    // the file, or the outer pack, on the host
    std::string entry;     // in a pack: the entry's name as shown; else empty
    std::size_t container = 0;
};

struct SiteContainer {
    std::string path;  // below art/; empty for the top
    std::string name;  // the folder's or pack's name (host bytes)
    bool pack = false;
    bool inner = false;   // a pack inside a pack: its pictures come from the outer one's walk
    std::string source;   // a pack's file on the host (an inner pack's outer pack)
    std::string problem;  // why a pack could not be read (whole or in part)
    std::size_t parent = NoIndex;
    std::vector<std::size_t> containers;  // sub-folders and packs, in input order
    std::vector<std::size_t> pictures;
};

struct SiteProblem {
    std::string text;      // the file and why
    bool skipped = false;  // not art (a FIFO, a device): told, not a failure
};

struct SitePlan {
    std::vector<SiteContainer> containers;  // [0]: the top
    std::vector<SitePicture> pictures;
    std::vector<SiteProblem> problems;
    std::vector<std::string> conflicts;  // two inputs for one place: nothing is written
};

// What the plan keeps of one step of a pack's tree: the step without its
// bytes, as the manifest records it for the next run.
struct PackPlanStep {
    PackStep::Kind kind = PackStep::Kind::Entry;
    std::size_t depth = 0;
    std::string name;     // Entry, InnerPack: the entry's name as shown
    std::string place;    // Entry, InnerPack: below the pack's folder
    std::string problem;  // PackEnd
    bool failure = false;
    bool operator==(const PackPlanStep&) const = default;
};
PackPlanStep PlanPartOf(const PackStep& step);
// The step that stands for a pack that cannot be walked at all.
PackPlanStep UnreadablePack();

// The site's path below art/ of a path the batch gives below OUTDIR.
std::string SitePath(const std::string& output);
// The same for a picture's output, NAME.png: its folder NAME.
std::string SitePicturePath(const std::string& output);
// The last part of a path (a pack's name, from its path on the host or in
// its outer pack).
std::string LastPart(std::string path);

// Builds the plan input by input and, for each pack, step by step.
class SitePlanner {
public:
    explicit SitePlanner(SitePlan& plan);

    // One pack being planned: its job and the containers of the packs of its
    // tree walked so far, the outer first.
    struct PackInPlan {
        const BatchJob* job = nullptr;
        std::vector<std::size_t> levels;
        std::vector<std::string> names;      // each level's name as a person is told of it
        std::size_t refusedDepth = NoIndex;  // an inner pack there was refused: its steps are skipped
    };
    // Told of each pack job of an input (its container made), to hand its
    // steps to AddPackStep.
    using PackSteps = std::function<void(PackInPlan& pack)>;

    // outDirFd: the site's folder when it exists (else -1); knownPack as for
    // the batch's plan (batch_plan.h).
    void AddInput(const std::string& input, const std::string& outDir, int outDirFd,
                  const KnownPack& knownPack, const PackSteps& packSteps);
    // Adds the step to the pack's part of the plan: the index of the picture
    // (Entry) or container (InnerPack) it made; NoIndex when it made none.
    std::size_t AddPackStep(PackInPlan& pack, const PackPlanStep& step);

private:
    std::string Describe(std::size_t container) const;
    void Conflict(const std::string& path, const std::string& first, const std::string& second);
    std::size_t Folder(const std::vector<std::string>& parts, std::size_t count);
    std::size_t Pack(const std::string& place, const std::string& source);
    std::size_t InnerPack(PackInPlan& pack, const PackPlanStep& step);
    void PackEnded(PackInPlan& pack, const PackPlanStep& step);
    std::size_t NewContainer(std::size_t parent, const std::string& path, const std::string& name, bool pack,
                             const std::string& source);
    std::size_t AddPicture(std::size_t pack, const std::vector<std::string>& parts, const std::string& name,
                           const std::string& source, const std::string& entry);

    SitePlan& plan_;
    std::unordered_map<std::string, std::size_t> containerAt_;
    std::unordered_map<std::string, std::size_t> pictureAt_;
};
