#include "hosts/render/pack_tasks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "program/viewer/file_buffer.h"

namespace {

// The viewer keeps a file's first bytes and reads one more to know that a
// file is longer: an entry's bytes past these are never read.
constexpr std::size_t EntryBytesRead = FileBufferCapacity + 1;

bool WriteAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

PackTasks::~PackTasks() {
    if (headFd_ >= 0) close(headFd_);
    while (!walks_.empty()) {
        EndPackWalk(walks_.back()->walk);
        walks_.pop_back();
    }
}

bool PackTasks::Open(int fd, const std::string& output, const std::string& name) {
    PackWalk* walk = StartPackWalk(fd);
    if (walk == nullptr) return false;
    auto level = std::make_unique<Level>();
    level->walk = walk;
    level->output = output;
    level->name = name;
    walks_.push_back(std::move(level));
    return true;
}

bool PackTasks::Start(const BatchJob& job, std::uint32_t jobIndex) {
    job_ = jobIndex;
    int fd = open(job.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (Open(fd, job.output, job.source)) return true;
    close(fd);
    return false;
}

void PackTasks::EndWalk() {
    Level& level = *walks_.back();
    const PackArchive& listing = PackWalkListing(*level.walk);
    std::string problem = PackListingProblem(listing);
    if (!problem.empty()) ended_(level.name, problem, PackListingEndOf(listing) == PackListingEnd::Damage);
    EndPackWalk(level.walk);
    walks_.pop_back();
}

bool PackTasks::IsPack(const std::string& head) {
    if (headFd_ < 0) headFd_ = memfd_create("tessarin-head", MFD_CLOEXEC);
    if (headFd_ < 0 || ftruncate(headFd_, 0) != 0 ||
        pwrite(headFd_, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return false;
    int fd = dup(headFd_);
    PackWalk* walk = fd >= 0 ? StartPackWalk(fd) : nullptr;
    if (walk == nullptr && fd >= 0) close(fd);
    EndPackWalk(walk);
    return walk != nullptr;
}

bool PackTasks::EnterInnerPack(const std::string& head, const std::string& output, const std::string& name) {
    PackWalk& outer = *walks_.back()->walk;
    int fd = memfd_create("tessarin-pack", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool whole = WriteAll(fd, head.data(), head.size());
    std::uint64_t size = head.size();
    char block[65536];
    for (long n; whole &&
                 (n = ReadPackWalkEntry(outer, reinterpret_cast<std::uint8_t*>(block), sizeof block)) != 0;) {
        size += static_cast<std::uint64_t>(n);
        whole = n > 0 && size <= PackWalkRoom && WriteAll(fd, block, static_cast<std::size_t>(n));
    }
    if (whole && Open(fd, output, name)) return true;
    close(fd);
    return false;
}

bool PackTasks::Next(RenderTask& task, std::string& name) {
    while (!walks_.empty()) {
        Level& level = *walks_.back();
        const PackEntry* entry = NextPackWalkEntry(*level.walk);
        if (entry == nullptr) {
            EndWalk();
            continue;
        }
        std::size_t index = PackEntryCount(PackWalkListing(*level.walk)) - 1;
        if (!ExportsEntry(*entry)) continue;
        task = RenderTask{};
        task.job = job_;
        task.entry = entry->name;
        name = level.name + ": " + entry->name;
        // A hard link's bytes were passed with the entry it links to.
        bool readable = PackWalkEntryHasItsBytes(*level.walk);
        task.bytes.resize(EntryBytesRead);
        std::size_t held = 0;
        while (readable && held < EntryBytesRead) {
            long n = ReadPackWalkEntry(*level.walk, reinterpret_cast<std::uint8_t*>(&task.bytes[held]),
                                       EntryBytesRead - held);
            readable = n >= 0;
            if (n <= 0) break;
            held += static_cast<std::size_t>(n);
        }
        task.bytes.resize(readable ? held : 0);
        if (readable && walks_.size() < PackDepthRoom && IsPack(task.bytes) &&
            EnterInnerPack(task.bytes,
                           level.output + "/" + level.planner.PlaceFolder(entry->storedName, index), name))
            continue;
        task.output = level.output + "/" + level.planner.Place(entry->storedName, index);
        // An entry of the outer pack that cannot be read here is left to the
        // program to read from the pack, which reports a fault as for any
        // file; one inside an inner pack cannot be reached so.
        task.kind = readable             ? RenderTask::Kind::EntryBytes
                    : walks_.size() == 1 ? RenderTask::Kind::EntryInPack
                                         : RenderTask::Kind::Unreadable;
        return true;
    }
    return false;
}
