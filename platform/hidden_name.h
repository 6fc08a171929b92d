// The one rule for hidden names, for every drive and tool: a name whose last
// part starts with "." is hidden ("SUB/.X" and "__MACOSX/._X" are, "../X"
// is not).
#pragma once

#include <string>

inline bool NameIsHidden(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < name.size() && name[start] == '.';
}
