#include "hosts/site/site_manifest.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr const char* Header = "tessarin-site 1";
constexpr const char* Footer = "end";

// Tabs, line breaks and "%" inside a field as %XX.
std::string Field(const std::string& text) {
    std::string out;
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
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unfield(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type tab = line.find('\t', start);
        fields.push_back(Unfield(line.substr(start, tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        line += Field(fields[i]);
    }
    return line + "\n";
}

bool ToNumber(const std::string& text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

bool ToInt(const std::string& text, int& value) {
    std::uint64_t number = 0;
    if (!ToNumber(text, number) || number > 1u << 20) return false;
    value = static_cast<int>(number);
    return true;
}

constexpr const char* StepKinds[] = {"entry", "pack", "end"};

std::string StepKindName(PackStep::Kind kind) { return StepKinds[static_cast<int>(kind)]; }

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
    step.failure = f[7] == "failure";
    manifest.packSteps[f[1]].push_back(step);
    return true;
}

bool ParseLine(const std::vector<std::string>& f, Manifest& manifest) {
    if (f[0] == "step" && f.size() == 8) return ParseStep(f, manifest);
    if (f[0] == "version" && f.size() == 3) {
        manifest.version = f[1];
        manifest.plan = f[2];
        return true;
    }
    if (f[0] == "source" && f.size() == 8) {
        SourceRecord& record = manifest.sources[f[1]];
        std::uint64_t modified = 0;
        record.hash = f[6];
        record.pack = f[7] == "pack";
        bool numbers = ToNumber(f[2], record.device) && ToNumber(f[3], record.inode) &&
                       ToNumber(f[4], record.size) && ToNumber(f[5], modified);
        record.modifiedNs = static_cast<std::int64_t>(modified);
        return numbers;
    }
    if (f[0] == "picture" && f.size() == 15) {
        PictureRecord& r = manifest.pictures[f[1]];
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
        manifest.files[f[1]] = f[2];
        return true;
    }
    return false;
}

}  // namespace

std::string FormatManifest(const Manifest& manifest) {
    std::string text = std::string(Header) + "\n" + Line({"version", manifest.version, manifest.plan});
    for (const auto& [path, r] : manifest.sources)
        text +=
            Line({"source", path, std::to_string(r.device), std::to_string(r.inode), std::to_string(r.size),
                  std::to_string(r.modifiedNs), r.hash, r.pack ? "pack" : "file"});
    for (const auto& [path, steps] : manifest.packSteps)
        for (const PackPlanStep& s : steps)
            text += Line({"step", path, StepKindName(s.kind), std::to_string(s.depth), s.name, s.place,
                          s.problem, s.failure ? "failure" : "said"});
    for (const auto& [path, r] : manifest.pictures)
        text += Line({"picture", path, r.source, r.entry, r.hash, r.title, r.author, r.group, r.date, r.text,
                      std::to_string(r.smallWidth), std::to_string(r.smallHeight),
                      std::to_string(r.normalWidth), std::to_string(r.normalHeight), r.problem});
    for (const auto& [path, hash] : manifest.files) text += Line({"file", path, hash});
    return text + Footer + "\n";
}

bool ParseManifest(const std::string& text, Manifest& manifest) {
    manifest = Manifest();
    std::string::size_type start = 0;
    bool first = true;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) break;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != Header) break;
            first = false;
            continue;
        }
        if (line == Footer && start == text.size()) return true;
        if (!ParseLine(SplitFields(line), manifest)) break;
    }
    manifest = Manifest();
    return false;
}
