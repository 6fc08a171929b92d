/*
 * Serves DOS opens, reads, closes and searches from the pack in dos.pack. The caller picks the
 * slot: PackOpenFile fills packFile[slot], PackReadFile reads through it, and PackCloseFile ends
 * and clears it. Searches keep their place in packSearch between calls, so matches come in entry
 * order.
 */
#include "platform/dos_pack.h"

#include <string>

#include "platform/pack.h"

namespace {

constexpr std::uint8_t AccessCodeMask = 0x03;
constexpr std::uint8_t AttributeHidden = 0x02;

// As in a host folder, a name starting with "." is hidden; in a pack the
// name's last part counts, so "SUB/.X" is hidden and "../X" is not.
bool IsHidden(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < name.size() && name[start] == '.';
}

}  // namespace

std::uint16_t PackOpenFile(DosState& dos, int slot, const Text& name, std::uint8_t access) {
    long index = FindPackEntry(*dos.pack, std::string(name.chars, name.length));
    if (index < 0) return 2;
    if (PackEntryAt(*dos.pack, static_cast<std::size_t>(index)).kind != PackEntryKind::File) return 5;
    if ((access & AccessCodeMask) != 0) return 5;  // a pack is read-only
    dos.packFile[slot] = OpenPackEntry(*dos.pack, static_cast<std::size_t>(index));
    return 0;
}

std::uint16_t PackReadFile(DosState& dos, int slot, std::uint8_t* buffer, std::uint16_t count,
                           std::uint16_t& delivered) {
    // On a read fault delivered keeps whatever value the caller gave it.
    long n = ReadPackEntry(*dos.packFile[slot], buffer, count);
    if (n < 0) return 30;
    delivered = static_cast<std::uint16_t>(n);
    return 0;
}

void PackCloseFile(DosState& dos, int slot) {
    ClosePackEntry(dos.packFile[slot]);
    dos.packFile[slot] = nullptr;
}

std::uint16_t PackNextMatch(DosState& dos, DosSearchRecord& record) {
    // The cursor is the entry index plus one, so a search starts at 1; record.slot must be at
    // least 1 here.
    std::uint32_t& next = dos.packSearch[record.slot - 1];
    while (next - 1 < PackEntryCount(*dos.pack)) {
        const PackEntry& entry = PackEntryAt(*dos.pack, next - 1);
        // Moved on before the filters, so a skipped entry is passed for good and the next call
        // resumes after the returned one.
        ++next;
        if (entry.kind != PackEntryKind::File) continue;
        if (IsHidden(entry.name) && !(record.attribute & AttributeHidden)) continue;
        record.name = Text{};
        for (char c : entry.name) AppendChar(record.name, c);
        // The size is capped, not cut to its low 32 bits, which would show 100000005h as 5.
        record.size = entry.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.size);
        return 0;
    }
    next = 0;
    record.slot = 0;
    return DosErrorNoMoreFiles;
}
