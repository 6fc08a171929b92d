// The decision of an entry's kind, and its module title, on arbitrary bytes.
// Input: a byte that picks the entry's name (the extensions the decision
// knows, and none), a byte that picks how much of the entry the decision is
// given (all of it, or a share of it, as a caller with only the first bytes
// has), then the entry. The bytes given sit in a block of exactly their size,
// so that a read past them is caught.
//
// Checked: every entry gets a kind with a label and a group word; an empty
// entry, and only that, is empty; deciding twice, and from the whole entry's
// form, gives the same; a name only ever decides what the bytes leave
// unknown; a title is at most 28 bytes, without NULs or trailing spaces;
// what the first 64 KiB of a longer entry settle (the entry repeated past
// that) is what the decision of all of it gives.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hosts/kinds/entry_kind.h"

namespace {

const char* const Names[] = {"ART.ANS",  "PIC.BIN",  "PIC.ADF",      "TOOL.COM",
                             "DEMO.PRG", "SONG.MOD", "SUB/NOTE.TXT", "NONE"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 70002) return -1;
    const std::string name = Names[data[0] % std::size(Names)];
    const std::string whole(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t count = data[1] == 0 ? whole.size() : whole.size() * data[1] / 256;
    std::vector<std::uint8_t> given(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t tail = std::min(whole.size(), SauceTailRoom);
    SauceRecord sauce =
        ReadSauceTail(reinterpret_cast<const std::uint8_t*>(whole.data()) + whole.size() - tail, tail);

    EntryKind kind = DecideEntryKind(given.data(), given.size(), whole.size(), sauce, name);
    FUZZ_CHECK(kind <= EntryKind::Unknown, "kind %d", static_cast<int>(kind));
    FUZZ_CHECK(*EntryKindLabel(kind) != '\0' && EntryGroupCount(EntryGroupOf(kind), 2) != "2 ", "no words");
    FUZZ_CHECK((kind == EntryKind::Empty) == whole.empty(), "empty is %d for %zu bytes",
               kind == EntryKind::Empty, whole.size());
    FUZZ_CHECK(DecideEntryKind(given.data(), given.size(), whole.size(), sauce, name) == kind, "changed");
    if (count == whole.size())
        FUZZ_CHECK(DecideEntryKind(whole, name) == kind, "the whole entry's form differs");

    EntryKind unnamed = DecideEntryKind(given.data(), given.size(), whole.size(), sauce, "UNNAMED");
    FUZZ_CHECK(unnamed == kind || unnamed == EntryKind::Unknown, "the name turned %s into %s",
               EntryKindLabel(unnamed), EntryKindLabel(kind));

    std::string longer = whole;
    while (!whole.empty() && longer.size() <= EntryKindSampleRoom) longer += whole;
    EntryKind settled = EntryKind::Unknown;
    const auto* start = reinterpret_cast<const std::uint8_t*>(longer.data());
    if (longer.size() > EntryKindSampleRoom && KindSettledByStart(start, EntryKindSampleRoom, settled))
        FUZZ_CHECK(DecideEntryKind(longer, name) == settled, "settled as %s, decided as %s",
                   EntryKindLabel(settled), EntryKindLabel(DecideEntryKind(longer, name)));

    std::string title = ModuleTitle(given.data(), given.size(), kind);
    FUZZ_CHECK(title.size() <= 28, "title of %zu bytes", title.size());
    FUZZ_CHECK(title.find('\0') == std::string::npos && (title.empty() || title.back() != ' '),
               "title padded");
    return 0;
}
