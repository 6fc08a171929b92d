/*
 * Joins a view's file name with the title and author of its SAUCE record into two captions. Both
 * take the name from ShownFileName and turn the record's code page 437 text into UTF-8 before
 * joining it.
 */
#include "hosts/sdl/window_title.h"

#include <cstdint>

#include "hosts/text/visible_name.h"
#include "platform/cp437.h"

namespace {

std::string ShownFileName(const ViewRecord& view) {
    std::string fileName(view.fileName.chars, view.fileName.length);
    std::size_t slash = fileName.find_last_of('/');
    // A name that ends in a slash leaves nothing here, so the whole name is shown: "a/b" gives
    // "b", but "a/" stays "a/".
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    return HostNameAsUtf8(name.empty() ? fileName : name);
}

}  // namespace

std::string WindowTitle(const ViewRecord* view, const SauceRecord& sauce) {
    std::string title = "TESSARIN";
    if (view == nullptr) return title;
    title += " \u2014 " + ShownFileName(*view);
    std::string sauceTitle = Cp437AsUtf8(sauce.title);
    std::string author = Cp437AsUtf8(sauce.author);
    if (!sauceTitle.empty() || !author.empty()) {
        title += " \u2014 ";
        title += sauceTitle;
        if (!author.empty()) title += (sauceTitle.empty() ? "by " : " by ") + author;
    }
    return title;
}

std::string PieceName(const ViewRecord& view, const SauceRecord& sauce) {
    std::string name = sauce.title.empty() ? ShownFileName(view) : Cp437AsUtf8(sauce.title);
    if (!sauce.author.empty()) name += " by " + Cp437AsUtf8(sauce.author);
    return name;
}
