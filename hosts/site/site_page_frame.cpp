// The frame of every page of the gallery and the links between pages.
#include <algorithm>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

// Since default-src is 'none', a kind of content not listed here (a font, a frame) is refused
// until it gets an entry of its own. Inline styles are refused as well as inline scripts, so page
// bodies can style only through site.css.
constexpr const char* Policy =
    "default-src 'none'; img-src 'self'; media-src 'self'; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'";

// The top container has an empty path, so its pages lie directly in the site's folder and not
// below art/.
std::string ContainerFolder(const SiteContainer& container) {
    return container.path.empty() ? "" : "art/" + container.path + "/";
}

}  // namespace

// Pages count from 0 but are named from 1: page 1 of the container a/b is art/a/b/~page2.html.
std::string ContainerPage(const SiteContainer& container, std::size_t page) {
    return ContainerFolder(container) +
           (page == 0 ? "index.html" : "~page" + std::to_string(page + 1) + ".html");
}

std::string PicturePage(const SitePicture& picture) { return "art/" + picture.path + "/index.html"; }

// Each slash in from is one folder to climb, so from art/x/index.html to site.css gives
// ../../site.css. Both paths must therefore start without a slash.
std::string Link(const std::string& from, const std::string& to) {
    std::string up;
    for (char c : from)
        if (c == '/') up += "../";
    return up + EscapeUrlPath(to);
}

// The URL is escaped first and then made fit for HTML; the result goes between quotes as it is.
std::string Attribute(const std::string& from, const std::string& to) { return EscapeHtml(Link(from, to)); }

std::string Shown(const std::string& hostBytes) { return EscapeHtml(HostNameAsUtf8(hostBytes)); }

// The title, crumbs and body are put in unchanged, so the caller must have escaped them; path and
// script are plain paths, escaped here.
void AddPage(SitePageContext& context, const std::string& path, const std::string& title,
             const std::string& crumbs, const std::string& body, const std::string& script) {
    std::string html =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
        std::string(Policy) + "\">\n<title>" + title + " \u2014 " + SiteTitle +
        "</title>\n<link rel=\"stylesheet\" href=\"" + Attribute(path, "site.css") + "\">\n";
    // With defer the script runs once the page is parsed, so it finds the body's elements although
    // it stands in the head.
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

// Follows the parents up to the root, then turns the chain round. For containers 0, 3 and 7,
// nested so, an empty last gives links to 0 and 3 and the name of 7 as text; otherwise all three
// are links and last follows as text.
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
    // last must be HTML already, for it is not escaped here.
    if (!last.empty()) crumbs += "<span aria-current=\"page\">" + last + "</span>";
    return crumbs;
}
