// Where the export puts the pictures of a pack: OUTDIR/PACK/ENTRY-PATH.png,
// PACK being the pack's file name without its extension. An entry's path
// inside the pack is untrusted: the planned paths stay below OUTDIR/PACK
// ("..", ".", empty parts, a leading "/" and a drive letter are dropped;
// "\" separates folders as "/" does), fit the host's 255-byte names, and
// never name the same file twice or a file where another entry needs a
// folder.
#pragma once

#include <string>
#include <vector>

#include "platform/pack.h"

struct PackPicture {
    std::string entry;   // the name the program opens the entry by
    std::string output;  // below OUTDIR/PACK, parts joined by "/", ending in ".png"
};

// The pack's folder in OUTDIR: the file name of packPath without its
// extension ("ART.ZIP" gives "ART"); "pack" when that leaves nothing usable.
std::string PackFolderName(const std::string& packPath);

// One picture for each regular entry, in archive order.
std::vector<PackPicture> PlanPackPictures(const PackArchive& pack);
