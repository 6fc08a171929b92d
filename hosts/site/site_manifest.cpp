/*
 * Turns a Manifest into tab-separated text and back. FormatManifest writes a header line, the
 * version line, then sources, pack steps, pictures and files, each group sorted by key, and a
 * closing line; ParseManifest takes the lines back one at a time through SplitFields and
 * ParseLine. The first field names the sort of line and the others are found by position, so the
 * Append functions and the parsers must agree on order and count. Reading is all or nothing: one
 * line that does not parse empties the whole manifest.
 */
#include "hosts/site/site_manifest.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "hosts/site/site_threads.h"

namespace {

constexpr const char* Header = "tessarin-site 1";
constexpr const char* Footer = "end";

// "%" is escaped along with the separators, so that a literal "%09" in a name is written "%2509"
// and does not come back as a tab.
bool NeedsEscape(char c) { return c == '%' || c == '\t' || c == '\n' || c == '\r'; }

// Tabs, line breaks and "%" inside a field as %XX.
void AppendField(std::string& out, std::string_view text) {
    if (std::none_of(text.begin(), text.end(), NeedsEscape)) {
        out += text;
        return;
    }
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\t')
            out += "%09";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
}

// Capital letters only, as AppendField writes them; on -1 Unfield keeps the "%" as an ordinary
// character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes AppendField: "%25" gives 2 * 16 + 5 = 37, the code of "%". Decoded characters are not
// looked at again, so "%2509" ends as the three characters "%09".
void Unfield(std::string_view text, std::string& out) {
    out.clear();
    if (text.find('%') == std::string_view::npos) {
        out.assign(text);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The second digit must lie inside text, so a "%" among the last two characters is kept as
        // it stands.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
}

// The fields of line into fields (its strings reused from line to line).
void SplitFields(std::string_view line, std::vector<std::string>& fields) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        if (fields.size() <= count) fields.emplace_back();
        Unfield(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start),
                fields[count++]);
        // The last field has no tab after it, so even an empty line gives one empty field, and
        // ParseLine can read f[0] unchecked.
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // Drops the strings left from a longer line before this one, since ParseLine goes by the field
    // count too.
    fields.resize(count);
}

void AppendLine(std::string& text, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) text += '\t';
        first = false;
        AppendField(text, field);
    }
    text += '\n';
}

// The whole text must be a number: "12x" stops at "x" and fails, and empty text fails although
// strtoull gives 0 for it. A leading minus wraps modulo 2^64, which the time in a source line
// relies on.
bool ToNumber(const std::string& text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// Takes 0 to 1048576 (2^20). "-1" wraps to a huge number in ToNumber and is refused by the same
// bound.
bool ToInt(const std::string& text, int& value) {
    std::uint64_t number = 0;
    if (!ToNumber(text, number) || number > 1u << 20) return false;
    value = static_cast<int>(number);
    return true;
}

// The record under key, made when missing.
template <class Map>
typename Map::mapped_type& RecordAt(Map& map, const std::string& key) {
    // An existing record is left as it is, so the step lines of one pack gather in one vector.
    return map.try_emplace(key).first->second;
}

// The map's entries in the order of their keys, as the manifest lists them.
template <class Map>
std::vector<const typename Map::value_type*> InKeyOrder(const Map& map) {
    // Pointers into the map, good while its entries stay in place. Equal unordered maps may list
    // their entries in different orders; sorting makes equal manifests give equal text.
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

// Indexed by the value of PackStep::Kind when writing and searched for that value when reading, so
// the order must follow the enum.
constexpr const char* StepKinds[] = {"entry", "pack", "end"};

const char* StepKindName(PackStep::Kind kind) { return StepKinds[static_cast<int>(kind)]; }

// Relies on ParseLine having checked for eight fields. The checks come before RecordAt, so a
// refused step adds nothing.
bool ParseStep(const std::vector<std::string>& f, Manifest& manifest) {
    PackPlanStep step;
    std::uint64_t depth = 0;
    int kind = 0;
    while (kind < 3 && f[2] != StepKinds[kind]) ++kind;
    if (kind == 3 || !ToNumber(f[3], depth) || depth >= PackDepthRoom) return false;
    step.kind = static_cast<PackStep::Kind>(kind);
    step.depth = static_cast<std::size_t>(depth);
    step.name = f[4];
    step.place = f[5];
    step.problem = f[6];
    // Any other word reads as false; AppendSteps writes "said" for that case.
    step.failure = f[7] == "failure";
    RecordAt(manifest.packSteps, f[1]).push_back(step);
    return true;
}

// A picture's line: its folder, the fifteen fields of a first-release
// manifest, then those that came with the kinds of entries.
constexpr std::size_t PictureFields = 28;

// Refuses numbers above 255, which the cast would cut to their low byte: 256 would become 0.
bool ToByte(const std::string& text, std::uint8_t& value) {
    std::uint64_t number = 0;
    if (!ToNumber(text, number) || number > 255) return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

// Reads fields 15 to 27, so the caller must have seen all 28. The chain stops at the first bad
// number and leaves the later ones at their defaults; ParseManifest then drops the record with the
// rest.
bool ParseKindFields(const std::vector<std::string>& f, PictureRecord& r) {
    r.sauce = f[20] == "sauce";
    r.sauceFont = f[26];
    r.sauceComments = f[27];
    return ToByte(f[15], r.kind) && ToNumber(f[16], r.size) && ToInt(f[17], r.pieceWidth) &&
           ToInt(f[18], r.pieceHeight) && ToByte(f[19], r.pieceNotes) && ToByte(f[21], r.sauceDataType) &&
           ToByte(f[22], r.sauceFileType) && ToInt(f[23], r.sauceColumns) && ToInt(f[24], r.sauceRows) &&
           ToByte(f[25], r.sauceFlags);
}

// Each branch checks the field count before it reads past f[0]. An unknown first field or a wrong
// count is a failure, not a line to skip.
bool ParseLine(const std::vector<std::string>& f, Manifest& manifest) {
    if (f[0] == "step" && f.size() == 8) return ParseStep(f, manifest);
    if (f[0] == "version" && f.size() == 3) {
        manifest.version = f[1];
        manifest.plan = f[2];
        return true;
    }
    if (f[0] == "source" && f.size() == 8) {
        SourceRecord& record = RecordAt(manifest.sources, f[1]);
        std::uint64_t modified = 0;
        record.hash = f[6];
        record.pack = f[7] == "pack";
        bool numbers = ToNumber(f[2], record.device) && ToNumber(f[3], record.inode) &&
                       ToNumber(f[4], record.size) && ToNumber(f[5], modified);
        // A time before 1970 is written with a minus sign: "-5" is read as 2^64 - 5, and this cast
        // makes it -5 again.
        record.modifiedNs = static_cast<std::int64_t>(modified);
        return numbers;
    }
    if (f[0] == "picture" && (f.size() == 15 || f.size() == PictureFields)) {
        PictureRecord& r = RecordAt(manifest.pictures, f[1]);
        // A line of 15 fields leaves the later members at their defaults, such as kind 0, size 0
        // and no SAUCE record.
        if (f.size() == PictureFields && !ParseKindFields(f, r)) return false;
        r.source = f[2];
        r.entry = f[3];
        r.hash = f[4];
        r.title = f[5];
        r.author = f[6];
        r.group = f[7];
        r.date = f[8];
        r.text = f[9];
        r.problem = f[14];
        return ToInt(f[10], r.smallWidth) && ToInt(f[11], r.smallHeight) && ToInt(f[12], r.normalWidth) &&
               ToInt(f[13], r.normalHeight);
    }
    if (f[0] == "file" && f.size() == 3) {
        RecordAt(manifest.files, f[1]) = f[2];
        return true;
    }
    return false;
}

}  // namespace

SourceRecord IdentityOf(const struct stat& info) {
    SourceRecord record;
    record.device = info.st_dev;
    record.inode = info.st_ino;
    record.size = static_cast<std::uint64_t>(info.st_size);
    // The seconds are widened before they are multiplied; 5 s and 20 ns give 5000000020.
    record.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return record;
}

namespace {

// The lines of entries, each written by format(text, entry), by several
// threads for many entries (a share of them each), joined in order.
template <class Entries, class Format>
std::string LinesOf(const Entries& entries, const Format& format) {
    constexpr std::size_t FewLines = 4096;
    unsigned threads = entries.size() < FewLines ? 1u : SiteThreads();
    // One string for each share: a thread appends only to its own, so no lock is needed as long as
    // format changes nothing else that is shared.
    std::vector<std::string> parts(threads);
    RunInShares(entries.size(), threads, [&](unsigned share, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) format(parts[share], *entries[i]);
    });
    std::string lines;
    std::size_t size = 0;
    for (const std::string& part : parts) size += part.size();
    lines.reserve(size);
    for (const std::string& part : parts) lines += part;
    return lines;
}

// The strings from to_string are temporaries that the list only views. They live until the
// AppendLine call ends, so the list must not be kept in a variable first.
void AppendSource(std::string& text, const std::pair<const std::string, SourceRecord>& entry) {
    const auto& [path, r] = entry;
    AppendLine(text,
               {"source", path, std::to_string(r.device), std::to_string(r.inode), std::to_string(r.size),
                std::to_string(r.modifiedNs), r.hash, r.pack ? "pack" : "file"});
}

void AppendSteps(std::string& text, const std::pair<const std::string, std::vector<PackPlanStep>>& entry) {
    for (const PackPlanStep& s : entry.second)
        AppendLine(text, {"step", entry.first, StepKindName(s.kind), std::to_string(s.depth), s.name, s.place,
                          s.problem, s.failure ? "failure" : "said"});
}

// The order here is the one ParseLine and ParseKindFields index by, and the count must equal
// PictureFields. to_string takes a byte such as kind as an int, so it is written in digits, not as
// a character.
void AppendPicture(std::string& text, const std::pair<const std::string, PictureRecord>& entry) {
    const auto& [path, r] = entry;
    AppendLine(text, {"picture",
                      path,
                      r.source,
                      r.entry,
                      r.hash,
                      r.title,
                      r.author,
                      r.group,
                      r.date,
                      r.text,
                      std::to_string(r.smallWidth),
                      std::to_string(r.smallHeight),
                      std::to_string(r.normalWidth),
                      std::to_string(r.normalHeight),
                      r.problem,
                      std::to_string(r.kind),
                      std::to_string(r.size),
                      std::to_string(r.pieceWidth),
                      std::to_string(r.pieceHeight),
                      std::to_string(r.pieceNotes),
                      r.sauce ? "sauce" : "",
                      std::to_string(r.sauceDataType),
                      std::to_string(r.sauceFileType),
                      std::to_string(r.sauceColumns),
                      std::to_string(r.sauceRows),
                      std::to_string(r.sauceFlags),
                      r.sauceFont,
                      r.sauceComments});
}

void AppendFile(std::string& text, const std::pair<const std::string, std::string>& entry) {
    AppendLine(text, {"file", entry.first, entry.second});
}

}  // namespace

std::string FormatManifest(const Manifest& manifest) {
    std::string text = std::string(Header) + "\n";
    AppendLine(text, {"version", manifest.version, manifest.plan});
    text += LinesOf(InKeyOrder(manifest.sources), AppendSource);
    text += LinesOf(InKeyOrder(manifest.packSteps), AppendSteps);
    text += LinesOf(InKeyOrder(manifest.pictures), AppendPicture);
    text += LinesOf(InKeyOrder(manifest.files), AppendFile);
    // Marks the text as complete: one cut short lacks this line, and ParseManifest refuses it.
    text += Footer;
    text += "\n";
    return text;
}

bool ParseManifest(const std::string& text, Manifest& manifest) {
    manifest = Manifest();
    std::string_view all = text;
    // Only an estimate for reserving room, to spare the maps rehashing while they fill; it does
    // not affect what is read.
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    manifest.files.reserve(lines);
    manifest.pictures.reserve(lines / 4);
    std::vector<std::string> fields;
    std::size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        // A last line without its line break counts as unfinished.
        if (end == std::string_view::npos) break;
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != Header) break;
            first = false;
            continue;
        }
        // The footer counts only at the very end of the text. An earlier "end" goes on to
        // ParseLine, which has no such line and fails.
        if (line == Footer && start == all.size()) return true;
        SplitFields(line, fields);
        if (!ParseLine(fields, manifest)) break;
    }
    // Every break and an empty text end here, so the caller is not left with half a manifest.
    manifest = Manifest();
    return false;
}
