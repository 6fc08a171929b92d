// A pack's entries found by name as DOS finds a file (platform/dos_names.h):
// the entry with exactly the given name, else the first whose name matches
// it without regard to case ("\" or "/" between folders, the name in UTF-8 or
// in the code page 437 bytes the selector shows, and a name that is no UTF-8
// by its own bytes). The pack drive keeps one for the pack it serves.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "packs/pack.h"

class PackEntryNames {
public:
    explicit PackEntryNames(const PackArchive& pack);
    // The entry's index; -1 when no entry has the name.
    long Find(const std::string& name) const;

private:
    const PackArchive& pack_;
    std::unordered_map<std::string, std::size_t> byDosKey_;  // the first entry of each key
};
