#include "hosts/render/pack_tasks.h"

namespace {

// The name the program is handed for an entry held in memory: its last part
// with what a DOS command line would split at made "_", or ENTRY for one
// too long for a command line.
std::string ProgramName(const std::string& entryName) {
    std::string last = entryName.substr(entryName.rfind('/') + 1);
    if (last.empty() || last.size() > 64) return "ENTRY";
    Text carried = CarriableName(TextOf(last.c_str()));
    return std::string(carried.chars, static_cast<std::size_t>(carried.length));
}

}  // namespace

bool PackTasks::Start(const BatchJob& job, std::uint32_t jobIndex) {
    job_ = jobIndex;
    output_ = job.output;
    walk_ = std::make_unique<PackTreeWalk>();
    if (walk_->Start(job.source)) return true;
    walk_.reset();
    return false;
}

// The task of an entry step: its bytes as the walk read them, or, for a
// hard link whose bytes were passed, the program reading it from the outer
// pack (inside an inner pack they cannot be had).
void PackTasks::Describe(const PackStep& step, RenderTask& task) const {
    task = RenderTask{};
    task.job = job_;
    task.entry = step.name;
    task.output = output_ + "/" + step.place;
    if (!step.hasBytes) {
        task.kind = step.depth == 0 ? RenderTask::Kind::EntryInPack : RenderTask::Kind::Unreadable;
        return;
    }
    HeldFile& file = task.file;
    file.name = ProgramName(step.name);
    file.bytes = step.head;
    file.faultAfter = step.faultAfter;
    std::size_t held = file.bytes.size();
    if (step.whole) file.tail = file.bytes.substr(held > SauceTailRoom ? held - SauceTailRoom : 0);
    task.kind = RenderTask::Kind::Entry;
}

bool PackTasks::Next(RenderTask& task, std::string& name) {
    PackStep step;
    while (walk_ != nullptr && walk_->Next(step)) {
        if (step.kind == PackStep::Kind::Entry) {
            Describe(step, task);
            name = PackStepLine(*walk_, step);
            return true;
        }
        if (step.kind == PackStep::Kind::PackEnd && !step.problem.empty())
            ended_(PackStepLine(*walk_, step), step.problem, step.failure);
    }
    walk_.reset();
    return false;
}
