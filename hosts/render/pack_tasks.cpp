#include "hosts/render/pack_tasks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hosts/render/worker_pool.h"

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
    level->file = fd;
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

bool PackTasks::EnterInnerPack(const std::string& head, const std::string& output, const std::string& name) {
    PackWalk& outer = *walks_.back()->walk;
    int fd = memfd_create("tessarin-pack", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool whole = WriteAll(fd, head.data(), head.size());
    std::uint64_t size = head.size();
    char block[65536];
    // A stop signal ends the read, so that the batch stops within a second.
    for (long n; whole && StopSignal() == 0 &&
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
        if (!PackWalkEntryHasItsBytes(*level.walk)) {
            // A hard link's bytes were passed with the entry it links to: the
            // program reads them from the outer pack; inside an inner pack
            // they cannot be had.
            task.kind = walks_.size() == 1 ? RenderTask::Kind::EntryInPack : RenderTask::Kind::Unreadable;
            task.output = level.output + "/" + level.planner.Place(entry->storedName, index);
            return true;
        }
        HeldFile& file = task.file;
        std::size_t held = 0;
        long n = 1;
        while (held < EntryBytesRead &&
               (n = ReadPackWalkEntry(*level.walk, read_ + held, EntryBytesRead - held)) > 0)
            held += static_cast<std::size_t>(n);
        file.bytes.assign(reinterpret_cast<const char*>(read_), held);
        file.faultAfter = n < 0;
        if (n == 0) file.tail = file.bytes.substr(held > SauceTailRoom ? held - SauceTailRoom : 0);
        if (!file.faultAfter && walks_.size() < PackDepthRoom && BytesArePack(file.bytes) &&
            EnterInnerPack(file.bytes,
                           level.output + "/" + level.planner.PlaceFolder(entry->storedName, index), name))
            continue;
        file.name = ProgramName(entry->name);
        task.kind = RenderTask::Kind::Entry;
        task.output = level.output + "/" + level.planner.Place(entry->storedName, index);
        return true;
    }
    return false;
}
