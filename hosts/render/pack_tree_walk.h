// The walk of a pack tree, the one producer of what the export and the
// gallery know of a pack: one pass through the pack in archive order, and
// through each entry that is itself a pack (by content) up to PackDepthRoom
// packs deep, handed out as structured steps. Deeper, an inner pack is an
// entry like any other, one picture of its bytes, as the viewer shows it.
//
// A step is an entry the selector lists (its depth, its names as shown and
// as stored, its planned place, its first bytes, and more of them on
// demand), a pack entered (an entry that is a pack: its entries follow, one
// level deeper, and its file can be read), or the end of a pack (with the
// line that tells why its listing stopped early, when it did). Places are
// below the outer pack's own folder (pack_pictures.h plans them): "SUB/A.ANS.png"
// for a picture, "INNER" for the folder of an inner pack's pictures.
//
// Memory: the entry in hand (its first EntryBytesRead bytes, all the viewer
// reads), libarchive's state of each pack being walked (for a solid block its
// decoder's dictionary), and each inner pack's bytes, at most PackWalkRoom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/render/pack_pictures.h"
#include "packs/pack.h"
#include "packs/pack_walk.h"
#include "program/viewer/file_buffer.h"

inline constexpr std::size_t PackDepthRoom = 3;
// The viewer keeps a file's first bytes and reads one more to know that a
// file is longer: what a step holds of its entry.
inline constexpr std::size_t EntryBytesRead = FileBufferCapacity + 1;

// One pack of the tree being walked.
struct PackInTree {
    // The outer pack: its path as the walk was given it; an inner one: the
    // name of the entry that holds it, as shown.
    std::string name;
    std::string folder;  // its pictures' folder below the outer pack's ("" for the outer pack)
    int file = -1;       // its bytes: the outer pack's file, or an inner one's held in memory
};

struct PackStep {
    enum class Kind : std::uint8_t {
        Entry,      // an entry the selector lists
        InnerPack,  // an entry that is a pack: its steps follow at depth + 1
        PackEnd,    // the pack at depth has no more entries
    };
    Kind kind = Kind::Entry;
    // The pack the entry is in, or the pack that ends; for InnerPack the
    // depth of the pack entered (1 or more).
    std::size_t depth = 0;
    // Entry and InnerPack:
    std::string name;        // as shown: the listing's unique UTF-8 name
    std::string storedName;  // as the archive stores it
    std::size_t index = 0;   // in its pack's listing
    std::string place;       // the picture, or the inner pack's folder, below the outer pack's folder
    // Entry: its first bytes (at most EntryBytesRead).
    std::string head;
    bool hasBytes = true;     // false for a hard link whose bytes were passed with the entry it names
    bool whole = false;       // head is the whole entry
    bool faultAfter = false;  // the entry cannot be decoded past head
    // PackEnd: why its listing stopped early ("" when it did not), and
    // whether that is damage (a failure) or the walk's limit (only said).
    std::string problem;
    bool failure = false;
};

class PackTreeWalk {
public:
    PackTreeWalk() = default;
    ~PackTreeWalk();
    PackTreeWalk(const PackTreeWalk&) = delete;
    PackTreeWalk& operator=(const PackTreeWalk&) = delete;

    // Starts on the pack at path; false when it cannot be walked as a pack.
    bool Start(const std::string& path);
    // The next step; false once the outer pack's end has been handed out.
    bool Next(PackStep& step);
    // The packs of the last step, the outer first: Packs()[step.depth] is the
    // one it is in, enters or ends.
    const std::vector<PackInTree>& Packs() const { return packs_; }
    // More of the last Entry step's bytes, past its head: as ReadPackWalkEntry.
    long ReadMore(std::uint8_t* into, std::size_t room);

private:
    struct Level {
        PackWalk* walk = nullptr;
        PackPicturePlanner planner;
    };

    bool Open(int fd, PackInTree pack);
    bool NextOfLevel(PackStep& step);
    void ReadHead(PackStep& step);
    bool EnterInnerPack(PackStep& step);
    void EndLevel(PackStep& step);

    std::vector<std::unique_ptr<Level>> levels_;  // the outer pack first
    std::vector<PackInTree> packs_;               // one for each level
    bool popPending_ = false;                     // the last step ended the innermost level
    std::uint8_t read_[EntryBytesRead];           // an entry's first bytes, as they are read
};

// How a person is told of a step of walk: the names of the packs it is in
// (or that ends), from the outer pack's path in, and its entry's, joined by
// ": ".
std::string PackStepLine(const PackTreeWalk& walk, const PackStep& step);

// The place path below folder ("" for the outer pack's own folder).
inline std::string PlaceBelow(const std::string& folder, const std::string& place) {
    return folder.empty() ? place : folder + "/" + place;
}
