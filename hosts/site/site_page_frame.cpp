// The frame of every page of the gallery, the links between pages, and the
// pieces several pages show.
#include <algorithm>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

constexpr const char* Policy =
    "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'self'";

std::string ContainerFolder(const SiteContainer& container) {
    return container.path.empty() ? "" : "art/" + container.path + "/";
}

}  // namespace

std::string ContainerPage(const SiteContainer& container, std::size_t page) {
    return ContainerFolder(container) +
           (page == 0 ? "index.html" : "~page" + std::to_string(page + 1) + ".html");
}

std::string PicturePage(const SitePicture& picture) { return "art/" + picture.path + "/index.html"; }

std::string Link(const std::string& from, const std::string& to) {
    std::string up;
    for (char c : from)
        if (c == '/') up += "../";
    return up + EscapeUrlPath(to);
}

std::string Attribute(const std::string& from, const std::string& to) { return EscapeHtml(Link(from, to)); }

std::string Shown(const std::string& hostBytes) { return EscapeHtml(HostNameAsUtf8(hostBytes)); }

void AddPage(SitePageContext& context, const std::string& path, const std::string& title,
             const std::string& crumbs, const std::string& body, const std::string& script) {
    std::string html =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
        std::string(Policy) + "\">\n<title>" + title + " \u2014 " + SiteTitle +
        "</title>\n<link rel=\"stylesheet\" href=\"" + Attribute(path, "site.css") + "\">\n";
    if (!script.empty()) html += "<script src=\"" + Attribute(path, script) + "\" defer></script>\n";
    html += "</head>\n<body>\n<header>\n<nav class=\"site\" aria-label=\"Site\"><a href=\"" +
            Attribute(path, "index.html") + "\">" + SiteTitle + "</a> <a href=\"" +
            Attribute(path, "artists/index.html") + "\">Artists</a> <a href=\"" +
            Attribute(path, "groups/index.html") + "\">Groups</a> <a href=\"" +
            Attribute(path, "search.html") + "\">Search</a></nav>\n";
    if (!crumbs.empty()) html += "<nav class=\"crumbs\" aria-label=\"Breadcrumb\">" + crumbs + "</nav>\n";
    html += "</header>\n<main>\n" + body + "</main>\n</body>\n</html>\n";
    context.pages.push_back({path, html});
}

std::string Crumbs(const SitePageContext& context, const std::string& from, std::size_t container,
                   const std::string& last) {
    std::vector<std::size_t> chain;
    for (std::size_t c = container; c != NoIndex; c = context.plan.containers[c].parent) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    std::string crumbs;
    for (std::size_t c : chain) {
        std::string name = c == 0 ? "Top" : Shown(context.plan.containers[c].name);
        if (c == container && last.empty()) {
            crumbs += "<span aria-current=\"page\">" + name + "</span>";
        } else {
            crumbs += "<a href=\"" + Attribute(from, ContainerPage(context.plan.containers[c], 0)) + "\">" +
                      name + "</a> / ";
        }
    }
    if (!last.empty()) crumbs += "<span aria-current=\"page\">" + last + "</span>";
    return crumbs;
}

std::string AltText(const SitePageContext& context, std::size_t picture) {
    const PictureRecord& r = context.records[picture];
    if (!r.title.empty() && !r.author.empty()) return EscapeHtml(r.title + " by " + r.author);
    if (!r.title.empty()) return EscapeHtml(r.title);
    return Shown(context.plan.pictures[picture].name);
}

std::string Image(const std::string& from, const std::string& file, int width, int height, int scale,
                  const std::string& alt) {
    return "<img src=\"" + Attribute(from, file) + "\" width=\"" + std::to_string(width * scale) +
           "\" height=\"" + std::to_string(height * scale) + "\" alt=\"" + alt + "\">";
}

std::string Thumbnail(const SitePageContext& context, const std::string& from, std::size_t picture) {
    const PictureRecord& r = context.records[picture];
    if (r.smallWidth == 0) return "<span class=\"missing\">no picture</span>";
    return Image(from, "art/" + context.plan.pictures[picture].path + "/" + ThumbnailName, r.smallWidth,
                 r.smallHeight, ThumbnailScale, AltText(context, picture));
}

std::string SauceFields(const SitePageContext& context, std::size_t picture, const std::string& from) {
    const PictureRecord& r = context.records[picture];
    std::string fields;
    auto field = [&](const char* label, const std::string& value, const Credits* credits) {
        if (value.empty()) return;
        std::string text = EscapeHtml(value);
        if (credits != nullptr && !CreditKey(value).empty())
            text = "<a href=\"" + Attribute(from, CreditPage(*credits, value)) + "\">" + text + "</a>";
        fields += "<dt>" + std::string(label) + "</dt><dd>" + text + "</dd>";
    };
    field("Title", r.title, nullptr);
    field("Author", r.author, &context.artists);
    field("Group", r.group, &context.groups);
    field("Date", r.date, nullptr);
    return fields.empty() ? "" : "<dl class=\"sauce\">" + fields + "</dl>";
}

std::string PictureCard(const SitePageContext& context, const std::string& from, std::size_t picture) {
    return "<li><a href=\"" + Attribute(from, PicturePage(context.plan.pictures[picture])) +
           "\"><span class=\"thumb\">" + Thumbnail(context, from, picture) + "</span><span class=\"name\">" +
           Shown(context.plan.pictures[picture].name) + "</span></a>" + SauceFields(context, picture, from) +
           "</li>\n";
}
