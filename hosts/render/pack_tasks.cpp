#include "hosts/render/pack_tasks.h"

#include "hosts/render/entry_content.h"

namespace {

// The name the program is handed for an entry held in memory: its last part
// with what a DOS command line would split at made "_", or ENTRY for one
// too long for a command line.
std::string ProgramName(const std::string& entryName) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is taken; "a/"
    // leaves nothing and becomes ENTRY.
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

// The task of an entry step, by the entry's kind: text art its first bytes
// as the walk read them, with its tail when the walk reached it; a
// text-mode format all its bytes; any other kind none. A hard link whose
// bytes were passed is read by the worker from the outer pack (inside an
// inner pack they cannot be had).
void PackTasks::Describe(const PackStep& step, RenderTask& task) const {
    task = RenderTask{};
    task.job = job_;
    task.entry = step.name;
    task.output = output_ + "/" + step.place;
    if (!step.hasBytes) {
        task.kind = step.depth == 0 ? RenderTask::Kind::EntryInPack : RenderTask::Kind::Unreadable;
        task.reason = "a hard link inside a pack inside a pack is not read";
        return;
    }
    EntryContent content =
        ReadEntry(step.head, step.whole, step.faultAfter,
                  [this](std::uint8_t* into, std::size_t room) { return walk_->ReadMore(into, room); });
    task.what = KindOfContent(content, step.name);
    task.kind = RenderTask::Kind::Entry;
    HeldFile& file = task.file;
    file.name = ProgramName(step.name);
    file.tail = content.tail;
    switch (EntryGroupOf(task.what)) {
        case EntryGroup::TextArt:
            file.bytes = step.head;
            file.faultAfter = step.faultAfter;
            return;
        case EntryGroup::TextMode:
            task.reason = TextModeUnreadable(content);
            if (!task.reason.empty()) task.kind = RenderTask::Kind::Unreadable;
            file.bytes = std::move(content.bytes);
            return;
        default:
            task.kind = RenderTask::Kind::Skipped;
            return;
    }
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
