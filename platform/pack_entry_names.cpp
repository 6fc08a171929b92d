#include "platform/pack_entry_names.h"

#include "platform/dos_names.h"

PackEntryNames::PackEntryNames(const PackArchive& pack) : pack_(pack) {
    for (std::size_t i = 0; i < PackEntryCount(pack); ++i) {
        const std::string& name = PackEntryAt(pack, i).name;
        byDosKey_.emplace(DosNameKeyOfUtf8(name), i);
        // A name that is no UTF-8 is found by its own bytes in other letters
        // too (a given name's bytes count as code page 437 first).
        if (!IsUtf8(name)) byDosKey_.emplace(DosNameKey(name.data(), name.size()), i);
    }
}

long PackEntryNames::Find(const std::string& name) const {
    long exact = FindPackEntryNamed(pack_, name);
    if (exact >= 0) return exact;
    DosNameKeys keys = KeysOfGivenName(name);
    for (const std::string* key : {&keys.asCp437, &keys.asUtf8}) {
        auto found = byDosKey_.find(*key);
        if (!key->empty() && found != byDosKey_.end()) return static_cast<long>(found->second);
    }
    return -1;
}
