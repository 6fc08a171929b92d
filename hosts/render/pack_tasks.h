// The tasks of one pack job: one walk through the pack, in archive order,
// and each entry the selector lists handed out with its bytes, as the walk
// reaches it. An entry that is itself a pack (by content) is walked in turn,
// up to three packs deep, its pictures in a folder in its place
// (OUTDIR/PACK/INNER/ENTRY.png); deeper, it is one picture of its bytes, as
// the viewer shows it.
//
// Memory: the entry in hand (its first 65,535 bytes, all the viewer reads),
// libarchive's state of each pack being walked (for a solid block its
// decoder's dictionary), and each inner pack's bytes, at most PackWalkRoom.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/render/batch_plan.h"
#include "hosts/render/pack_pictures.h"
#include "hosts/render/worker_messages.h"
#include "packs/pack.h"
#include "packs/pack_walk.h"
#include "program/viewer/file_buffer.h"

inline constexpr int PackDepthRoom = 3;
// The viewer keeps a file's first bytes and reads one more to know that a
// file is longer: an entry's bytes past these are never read.
inline constexpr std::size_t EntryBytesRead = FileBufferCapacity + 1;

class PackTasks {
public:
    // Told why a walk stopped early: its name, the line, and whether that is
    // a failure (damage) or only said (the walk's limit).
    using Ended = std::function<void(const std::string& name, const std::string& problem, bool failure)>;

    explicit PackTasks(Ended ended) : ended_(std::move(ended)) {}
    ~PackTasks();
    PackTasks(const PackTasks&) = delete;
    PackTasks& operator=(const PackTasks&) = delete;

    // Starts on the plan's pack job; false when it cannot be walked.
    bool Start(const BatchJob& job, std::uint32_t jobIndex);
    // The next entry's task and how a person is told of it; false once
    // every entry is handed out.
    bool Next(RenderTask& task, std::string& name);
    bool Walking() const { return !walks_.empty(); }
    // The packs being walked, the outer first (0): each one's folder below
    // OUTDIR, its name as a person is told of it, and its file (an inner
    // pack's bytes as stored, in memory), open while it is walked.
    std::size_t Depth() const { return walks_.size(); }
    const std::string& FolderAt(std::size_t depth) const { return walks_[depth]->output; }
    const std::string& NameAt(std::size_t depth) const { return walks_[depth]->name; }
    int FileAt(std::size_t depth) const { return walks_[depth]->file; }
    // More of the entry Next handed out, past its first bytes: as
    // ReadPackWalkEntry.
    long ReadMore(std::uint8_t* into, std::size_t room) {
        return ReadPackWalkEntry(*walks_.back()->walk, into, room);
    }

private:
    struct Level {
        PackWalk* walk = nullptr;
        PackPicturePlanner planner;
        std::string output;  // its folder below OUTDIR
        std::string name;    // as a person is told of it
        int file = -1;       // the walk owns it
    };

    bool Open(int fd, const std::string& output, const std::string& name);
    // Reads the rest of the entry in hand after its first bytes into a memory
    // file and walks it; false when it is no pack after all.
    bool EnterInnerPack(const std::string& head, const std::string& output, const std::string& name);
    void EndWalk();

    Ended ended_;
    std::uint32_t job_ = 0;
    std::uint8_t read_[EntryBytesRead];          // an entry's first bytes, as they are read
    std::vector<std::unique_ptr<Level>> walks_;  // the outer pack first
};
