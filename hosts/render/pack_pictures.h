// Where the export puts the pictures of a pack: OUTDIR/PACK/ENTRY-PATH.png,
// PACK being the pack's file name without its extension. An entry's path
// inside the pack is untrusted: the planned paths stay below OUTDIR/PACK
// ("..", ".", empty parts, a leading "/" and a drive letter are dropped;
// "\" separates folders as "/" does), fit the host's 255-byte names, and
// never name the same file twice or a file where another entry needs a
// folder.
#pragma once

#include <map>
#include <set>
#include <string>

#include "packs/pack.h"
#include "platform/hidden_name.h"

// The pack's folder in OUTDIR: the file name of packPath without its
// extension ("ART.ZIP" gives "ART"); "pack" when that leaves nothing usable.
std::string PackFolderName(const std::string& packPath);

// Whether an entry gets a picture: a regular entry the selector lists (its
// last part does not start with ".").
bool ExportsEntry(const PackEntry& entry);

// Plans the pictures of one pack entry after another, as they are listed.
class PackPicturePlanner {
public:
    // The picture's path for the entry stored as storedName, the index-th
    // of the pack (which names an entry without a usable name).
    std::string Place(const std::string& storedName, std::size_t index);
    // The folder for the pictures of an entry that is itself a pack: its
    // path without the extension ("SUB/INNER.ZIP" gives "SUB/INNER").
    std::string PlaceFolder(const std::string& storedName, std::size_t index);

private:
    std::string Reserve(const std::string& storedName, std::size_t index, bool folder);

    std::set<std::string> files_;            // pictures planned
    std::set<std::string> folders_;          // folders they need
    std::map<std::string, int> nextNumber_;  // by name: the number its next picture tries first
};
