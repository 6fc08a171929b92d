/*
 * Walks a pack and the packs inside it depth first, handing out one step per call to Next. The
 * levels form a stack: an entry whose first bytes look like a pack is copied to a memory file and
 * pushed, its own steps follow, and its end pops it so that the outer pack goes on. ReadHead,
 * EnterInnerPack and ReadMore draw on the same forward-only stream of the entry in hand, so
 * ReadMore has to be called before the next Next.
 */
#include "hosts/render/pack_tree_walk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hosts/render/stop_signals.h"

namespace {

// write may take only part of the bytes, so the rest is offered again until none is left.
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

PackTreeWalk::~PackTreeWalk() {
    for (const std::unique_ptr<Level>& level : levels_) EndPackWalk(level->walk);
}

// Pushes to levels_ and packs_ together, which keeps them the same length. On false nothing was
// pushed and the caller still has to close fd.
bool PackTreeWalk::Open(int fd, PackInTree pack) {
    PackWalk* walk = StartPackWalk(fd);
    if (walk == nullptr) return false;
    auto level = std::make_unique<Level>();
    level->walk = walk;
    levels_.push_back(std::move(level));
    pack.file = fd;
    packs_.push_back(std::move(pack));
    return true;
}

bool PackTreeWalk::Start(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (Open(fd, {path, "", -1})) return true;
    close(fd);
    return false;
}

bool PackTreeWalk::Next(PackStep& step) {
    // The ended level is dropped only now, so that PackStepLine could still name its pack after
    // the PackEnd step.
    if (popPending_) {
        EndPackWalk(levels_.back()->walk);
        levels_.pop_back();
        packs_.pop_back();
        popPending_ = false;
    }
    while (!levels_.empty()) {
        if (NextOfLevel(step)) return true;
    }
    return false;
}

// The next step of the innermost pack; false for an entry that gets none
// (one the selector does not list).
bool PackTreeWalk::NextOfLevel(PackStep& step) {
    Level& level = *levels_.back();
    const PackEntry* entry = NextPackWalkEntry(*level.walk);
    step = PackStep{};
    step.depth = levels_.size() - 1;
    if (entry == nullptr) {
        EndLevel(step);
        return true;
    }
    if (!ExportsEntry(*entry)) return false;
    step.name = entry->name;
    step.storedName = entry->storedName;
    step.index = PackEntryCount(PackWalkListing(*level.walk)) - 1;
    step.hasBytes = PackWalkEntryHasItsBytes(*level.walk);
    const std::string& folder = packs_.back().folder;
    if (step.hasBytes) {
        ReadHead(step);
        // With PackDepthRoom 3, a pack found at depth 0 or 1 is entered; one found at depth 2
        // stays an ordinary entry.
        if (!step.faultAfter && levels_.size() < PackDepthRoom && BytesArePack(step.head)) {
            step.place = PlaceBelow(folder, level.planner.PlaceFolder(step.storedName, step.index));
            if (EnterInnerPack(step)) return true;
        }
    }
    // Also replaces the folder place set above when the entry could not be entered.
    step.place = PlaceBelow(folder, level.planner.Place(step.storedName, step.index));
    return true;
}

void PackTreeWalk::ReadHead(PackStep& step) {
    PackWalk& walk = *levels_.back()->walk;
    std::size_t held = 0;
    // Starts positive: if the buffer fills before an end or a fault is seen, whole and faultAfter
    // both stay false.
    long n = 1;
    while (held < EntryBytesRead && (n = ReadPackWalkEntry(walk, read_ + held, EntryBytesRead - held)) > 0)
        held += static_cast<std::size_t>(n);
    step.head.assign(reinterpret_cast<const char*>(read_), held);
    step.faultAfter = n < 0;
    step.whole = n == 0;
}

// Reads the rest of the entry after its head into a memory file and walks
// it; false when it is no pack after all (or too big to hold).
bool PackTreeWalk::EnterInnerPack(PackStep& step) {
    PackWalk& outer = *levels_.back()->walk;
    int fd = memfd_create("tessarin-pack", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool whole = WriteAll(fd, step.head.data(), step.head.size());
    std::uint64_t size = step.head.size();
    char block[65536];
    // A stop signal ends the read, so that a run stops within a second.
    for (long n; whole && StopSignal() == 0 &&
                 (n = ReadPackWalkEntry(outer, reinterpret_cast<std::uint8_t*>(block), sizeof block)) != 0;) {
        // A negative n wraps size, but whole then turns false and size is not used again.
        size += static_cast<std::uint64_t>(n);
        whole = n > 0 && size <= PackWalkRoom && WriteAll(fd, block, static_cast<std::size_t>(n));
    }
    if (whole && Open(fd, {step.name, step.place, -1})) {
        step.kind = PackStep::Kind::InnerPack;
        // Open has pushed the level, so this is the entered pack's depth: 1 for a pack directly in
        // the outer one.
        step.depth = levels_.size() - 1;
        step.head.clear();
        return true;
    }
    close(fd);
    return false;
}

void PackTreeWalk::EndLevel(PackStep& step) {
    const PackArchive& listing = PackWalkListing(*levels_.back()->walk);
    step.kind = PackStep::Kind::PackEnd;
    step.problem = PackListingProblem(listing);
    step.failure = PackListingEndOf(listing) == PackListingEnd::Damage;
    popPending_ = true;
}

long PackTreeWalk::ReadMore(std::uint8_t* into, std::size_t room) {
    if (levels_.empty() || popPending_) return 0;
    return ReadPackWalkEntry(*levels_.back()->walk, into, room);
}

std::string PackStepLine(const PackTreeWalk& walk, const PackStep& step) {
    std::string line;
    for (std::size_t depth = 0; depth <= step.depth && depth < walk.Packs().size(); ++depth)
        line += (depth == 0 ? "" : ": ") + walk.Packs()[depth].name;
    // An InnerPack step adds no name here, since its entry's name is already the last pack's.
    if (step.kind == PackStep::Kind::Entry) line += ": " + step.name;
    return line;
}
