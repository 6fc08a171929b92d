// The rule for hidden names, one for every drive and tool: a name whose last
// part ("/" between folders) starts with "." is hidden ("SUB/.X" and
// "__MACOSX/._X" are, "../X" is not; "." and ".." are).
#pragma once

#include <cstddef>
#include <string_view>

inline bool NameIsHidden(std::string_view name) {
    std::size_t slash = name.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return start < name.size() && name[start] == '.';
}
