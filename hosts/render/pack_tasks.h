// The batch's tasks of one pack job, made from the walk of its pack tree
// (pack_tree_walk.h): each entry's kind decided as the walk reaches it
// (entry_content.h), and the entry handed out with the bytes its picture
// needs, or as skipped for its kind; its picture at OUTDIR/PACK/PLACE, and
// how a person is told of it ("PACK: ENTRY", "PACK: INNER.ZIP: ENTRY").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hosts/render/batch_plan.h"
#include "hosts/render/pack_tree_walk.h"
#include "hosts/render/worker_messages.h"

class PackTasks {
public:
    // Told why a walk stopped early: the pack as a person is told of it, the
    // line, and whether that is a failure (damage) or only said (the walk's
    // limit).
    using Ended = std::function<void(const std::string& pack, const std::string& problem, bool failure)>;

    explicit PackTasks(Ended ended) : ended_(std::move(ended)) {}

    // Starts on the plan's pack job; false when it cannot be walked.
    bool Start(const BatchJob& job, std::uint32_t jobIndex);
    // The next entry's task and how a person is told of it; false once
    // every entry is handed out.
    bool Next(RenderTask& task, std::string& name);
    bool Walking() const { return walk_ != nullptr; }

private:
    void Describe(const PackStep& step, RenderTask& task) const;

    Ended ended_;
    std::uint32_t job_ = 0;
    std::string output_;  // the pack's folder below OUTDIR
    std::unique_ptr<PackTreeWalk> walk_;
};
