// The page of each folder and pack: its sub-folders and packs as cards, then
// its pictures, 200 a page; a pack's with its download.
#include <algorithm>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

std::size_t CountPictures(const SitePlan& plan, std::size_t container) {
    std::size_t count = plan.containers[container].pictures.size();
    for (std::size_t c : plan.containers[container].containers) count += CountPictures(plan, c);
    return count;
}

std::string Counted(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " picture" : " pictures");
}

// A folder: its name and how many pictures it holds; a pack: its first
// picture's thumbnail too, and its FILE_ID.DIZ as the art it is.
std::string ContainerCard(const SitePageContext& context, const std::string& from, std::size_t index) {
    const SitePlan& plan = context.plan;
    const SiteContainer& c = plan.containers[index];
    std::string card = "<li><a href=\"" + Attribute(from, ContainerPage(c, 0)) + "\">";
    // The pack's first picture, its DIZ only when there is no other.
    auto first = std::find_if(c.pictures.begin(), c.pictures.end(),
                              [&](std::size_t p) { return !IsDiz(plan.pictures[p]); });
    if (first == c.pictures.end() && !c.pictures.empty()) first = c.pictures.begin();
    if (c.pack && first != c.pictures.end())
        card += "<span class=\"thumb\">" + Thumbnail(context, from, *first) + "</span>";
    card += "<span class=\"name\">" + Shown(c.name) + (c.pack ? "" : "/") + "</span><span class=\"count\">" +
            Counted(CountPictures(plan, index)) + "</span></a>";
    for (std::size_t p : c.pack ? c.pictures : std::vector<std::size_t>()) {
        const PictureRecord& r = context.records[p];
        if (!IsDiz(plan.pictures[p]) || r.normalWidth == 0) continue;
        card += "<span class=\"diz\">" +
                Image(from, "art/" + plan.pictures[p].path + "/" + PictureName, r.normalWidth, r.normalHeight,
                      1, EscapeHtml(r.text.empty() ? "FILE_ID.DIZ" : r.text)) +
                "</span>";
        break;
    }
    if (!c.problem.empty()) card += "<span class=\"problem\">Cannot be read in full</span>";
    return card + "</li>\n";
}

std::string PageLinks(const std::string& from, const SiteContainer& c, std::size_t page, std::size_t pages) {
    if (pages <= 1) return "";
    std::string links = "<nav class=\"pages\" aria-label=\"Pages\">";
    for (std::size_t p = 0; p < pages; ++p) {
        std::string number = std::to_string(p + 1);
        links += p == page ? "<span aria-current=\"page\">" + number + "</span> "
                           : "<a href=\"" + Attribute(from, ContainerPage(c, p)) + "\">" + number + "</a> ";
    }
    return links + "</nav>\n";
}

// What stands above a container's cards: a pack's download and count, and
// why it cannot be read in full.
std::string ContainerHead(const SitePageContext& context, const std::string& path, std::size_t index) {
    const SiteContainer& c = context.plan.containers[index];
    std::string head;
    if (c.pack)
        head += "<p class=\"pack\"><a href=\"" + Attribute(path, PackCopyPath(c)) + "\" download=\"" +
                Shown(c.name) + "\">Download " + Shown(c.name) + "</a> \u00b7 " +
                Counted(CountPictures(context.plan, index)) + "</p>\n";
    if (!c.problem.empty())
        head += "<p class=\"problem\" role=\"note\">This pack cannot be read in full: " +
                EscapeHtml(HostNameAsUtf8(c.problem)) + "</p>\n";
    return head;
}

}  // namespace

void AddContainerPages(SitePageContext& context, std::size_t index) {
    const SiteContainer& c = context.plan.containers[index];
    std::size_t pages = std::max<std::size_t>(1, (c.pictures.size() + PicturesPerPage - 1) / PicturesPerPage);
    std::string title = index == 0 ? "Top" : Shown(c.name);
    for (std::size_t page = 0; page < pages; ++page) {
        std::string path = ContainerPage(c, page);
        std::string body = "<h1>" + (index == 0 ? std::string(SiteTitle) : title) + "</h1>\n";
        body += ContainerHead(context, path, index);
        if (page == 0 && !c.containers.empty()) {
            body += "<h2>Folders and packs</h2>\n<ul class=\"cards\">\n";
            for (std::size_t child : c.containers) body += ContainerCard(context, path, child);
            body += "</ul>\n";
        }
        std::size_t first = page * PicturesPerPage;
        std::size_t last = std::min(c.pictures.size(), first + PicturesPerPage);
        if (first < last) {
            body += "<h2>Pictures</h2>\n" + PageLinks(path, c, page, pages) + "<ul class=\"grid\">\n";
            for (std::size_t i = first; i < last; ++i) body += PictureCard(context, path, c.pictures[i]);
            body += "</ul>\n" + PageLinks(path, c, page, pages);
        }
        if (c.containers.empty() && c.pictures.empty()) body += "<p>Nothing here yet.</p>\n";
        AddPage(context, path, title, index == 0 ? "" : Crumbs(context, path, index, ""), body);
    }
}
