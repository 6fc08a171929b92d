#include "hosts/sdl/window_title.h"

#include <cstdint>

#include "platform/cp437.h"

namespace {

void AppendCp437(std::string& out, std::uint8_t ch) {
    char utf8[4];
    int n = EncodeUtf8(Cp437ToUnicode[ch], utf8);
    out.append(utf8, static_cast<std::size_t>(n));
}

std::string Cp437AsUtf8(const Text& text) {
    std::string out;
    for (int i = 0; i < text.length; ++i) AppendCp437(out, static_cast<std::uint8_t>(text.chars[i]));
    return out;
}

// Bytes that are UTF-8 pass as they are, any other byte is code page 437.
std::string NameAsUtf8(const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    int count = static_cast<int>(name.size());
    std::string out;
    for (int i = 0; i < count; ++i) {
        char32_t decoded = 0;
        int sequence = bytes[i] >= 0x80 ? DecodeUtf8(bytes + i, count - i, decoded) : 0;
        if (sequence > 0) {
            out.append(name, static_cast<std::size_t>(i), static_cast<std::size_t>(sequence));
            i += sequence - 1;
        } else {
            AppendCp437(out, bytes[i]);
        }
    }
    return out;
}

}  // namespace

std::string WindowTitle(const ViewRecord* view) {
    std::string title = "TESSARIN";
    if (view == nullptr) return title;
    std::string fileName(view->fileName.chars, view->fileName.length);
    std::size_t slash = fileName.find_last_of('/');
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    title += " \u2014 " + NameAsUtf8(name.empty() ? fileName : name);
    std::string sauceTitle = Cp437AsUtf8(view->sauce.title);
    std::string author = Cp437AsUtf8(view->sauce.author);
    if (!sauceTitle.empty() || !author.empty()) {
        title += " \u2014 ";
        title += sauceTitle;
        if (!author.empty()) title += (sauceTitle.empty() ? "by " : " by ") + author;
    }
    return title;
}
