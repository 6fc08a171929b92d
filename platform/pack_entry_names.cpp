#include "platform/pack_entry_names.h"

#include "platform/dos_names.h"

PackEntryNames::PackEntryNames(const PackArchive& pack) : pack_(pack) {
    for (std::size_t i = 0; i < PackEntryCount(pack); ++i)
        byDosKey_.emplace(DosNameKeyOfUtf8(PackEntryAt(pack, i).name), i);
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
