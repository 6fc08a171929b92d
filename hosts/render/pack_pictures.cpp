#include "hosts/render/pack_pictures.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr std::size_t NameRoom = 255;  // bytes of one name on the host
const std::string PictureSuffix = ".png";

bool IsDrive(const std::string& part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// The parts of an entry's path that may name folders and a file below the
// pack's folder.
std::vector<std::string> SafeParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    auto take = [&] {
        bool drive = parts.empty() && IsDrive(part);
        if (!part.empty() && part != "." && part != ".." && !drive) parts.push_back(part);
        part.clear();
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            take();
        } else {
            part.push_back(c);
        }
    }
    take();
    return parts;
}

std::string Joined(const std::vector<std::string>& folders, const std::string& file) {
    std::string path;
    for (const std::string& folder : folders) path += folder + "/";
    return path + file;
}

}  // namespace

std::string PackPicturePlanner::Place(const std::string& storedName, std::size_t index) {
    return Reserve(storedName, index, false);
}

std::string PackPicturePlanner::PlaceFolder(const std::string& storedName, std::size_t index) {
    return Reserve(storedName, index, true);
}

std::string PackPicturePlanner::Reserve(const std::string& storedName, std::size_t index, bool folder) {
    std::vector<std::string> folders = SafeParts(storedName);
    std::string base = folders.empty() ? "~" + std::to_string(index + 1) : folders.back();
    if (!folders.empty()) folders.pop_back();
    if (folder) base = PackFolderName(base);
    for (std::size_t k = 0; k < folders.size(); ++k) {
        folders[k] = FittedUtf8(folders[k], NameRoom);
        // A folder named like another entry's picture moves aside; a
        // picture's name ends in ".png", the moved name in "~".
        std::vector<std::string> above(folders.begin(), folders.begin() + static_cast<long>(k));
        if (files_.count(Joined(above, folders[k])) != 0)
            folders[k] = FittedUtf8(folders[k], NameRoom - 1) + "~";
    }
    // Numbering goes on from where the last entry of this name stopped, so
    // that many entries of one name cost one step each.
    std::string ending = folder ? std::string() : PictureSuffix;
    int& next = nextNumber_[Joined(folders, base + ending)];
    for (int number = std::max(next, 1);; ++number) {
        std::string suffix = (number == 1 ? std::string() : "~" + std::to_string(number)) + ending;
        std::string path = Joined(folders, FittedUtf8(base, NameRoom - suffix.size()) + suffix);
        if (files_.count(path) != 0 || folders_.count(path) != 0) continue;
        next = number + 1;
        // A pack's folder of pictures is its own, as a picture is: no other
        // entry's picture goes in it.
        files_.insert(path);
        for (std::size_t k = 1; k <= folders.size(); ++k) {
            std::vector<std::string> above(folders.begin(), folders.begin() + static_cast<long>(k) - 1);
            folders_.insert(Joined(above, folders[k - 1]));
        }
        return path;
    }
}

namespace {

// The last name of the path without its extension: "a/ART.ZIP" gives "ART";
// a name that starts with its only dot, ".", and ".." are kept whole.
std::string PathStem(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return name;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace

std::string PackFolderName(const std::string& packPath) {
    std::string stem = PathStem(packPath);
    std::vector<std::string> parts = SafeParts(stem);
    if (parts.size() != 1 || parts[0] != stem) return "pack";
    return FittedUtf8(stem, NameRoom);
}

bool ExportsEntry(const PackEntry& entry) {
    return entry.kind == PackEntryKind::File && !NameIsHidden(entry.name);
}
