#include "program/selector/directory_scan.h"

#include "platform/pc.h"

NameEntry NameTable[NameTableRoom + 1];
std::uint16_t NameCount;

namespace {

// Archive only: the search then yields the normal files, never hidden or
// system files, directories or the volume label.
constexpr std::uint8_t NormalFilesMask = 0x20;

}  // namespace

void ScanDirectory() {
    NameCount = 0;
    DosSearchRecord record;
    std::uint16_t error = DosFindFirst(TextOf(".\\*.*"), NormalFilesMask, record);
    while (error == 0) {
        ++NameCount;
        StoreName(NameTable[NameCount], record.name);
        // A full table ends the scan; only the first 125 names are ever shown.
        if (NameCount == NameTableRoom) return;
        error = DosFindNext(record);
    }
}

Text NameText(const NameEntry& entry) {
    Text text;
    for (int i = 0; i < entry.length; ++i) AppendChar(text, entry.chars[i]);
    return text;
}

void StoreName(NameEntry& entry, const Text& name) {
    entry.length = name.length < FoundNameLength ? name.length : FoundNameLength;
    for (int i = 0; i < entry.length; ++i) entry.chars[i] = name.chars[i];
}
