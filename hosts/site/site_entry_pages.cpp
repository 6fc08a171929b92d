// The page of each picture: its title, View (the program on this file in
// the browser) and Download, its SAUCE fields, its picture, and the pictures
// before and after it in its folder or pack.
#include <algorithm>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

std::string ViewerLink(const SitePageContext& context, const std::string& from, std::size_t picture,
                       bool small) {
    // The viewer fetches the file by its URL relative to the viewer's page.
    std::string file = "../" + EscapeUrlPath(ArtCopyPath(context.plan.pictures[picture]));
    std::string url =
        Link(from, "viewer/index.html") + "?file=" + EscapeUrlPart(file) + (small ? "&mode=small" : "");
    return "<a class=\"view\" href=\"" + EscapeHtml(url) + "\">" + (small ? "View small" : "View") + "</a>";
}

std::string Neighbours(const SitePageContext& context, const std::string& path, std::size_t index) {
    const SitePlan& plan = context.plan;
    const std::vector<std::size_t>& siblings = plan.containers[plan.pictures[index].container].pictures;
    std::size_t at = std::find(siblings.begin(), siblings.end(), index) - siblings.begin();
    std::string neighbours;
    if (at > 0)
        neighbours += "<a rel=\"prev\" href=\"" +
                      Attribute(path, PicturePage(plan.pictures[siblings[at - 1]])) +
                      "\">Previous: " + Shown(plan.pictures[siblings[at - 1]].name) + "</a> ";
    if (at + 1 < siblings.size())
        neighbours += "<a rel=\"next\" href=\"" +
                      Attribute(path, PicturePage(plan.pictures[siblings[at + 1]])) +
                      "\">Next: " + Shown(plan.pictures[siblings[at + 1]].name) + "</a>";
    if (neighbours.empty()) return "";
    return "<nav class=\"neighbours\" aria-label=\"Pictures\">" + neighbours + "</nav>\n";
}

}  // namespace

void AddPicturePage(SitePageContext& context, std::size_t index) {
    const SitePicture& p = context.plan.pictures[index];
    const PictureRecord& r = context.records[index];
    std::string path = PicturePage(p);
    std::string name = Shown(p.name);
    std::string body = "<h1>" + (r.title.empty() ? name : EscapeHtml(r.title)) + "</h1>\n";
    // The art's copy is there when its bytes were read (its hash).
    if (!r.hash.empty()) {
        body += "<p class=\"actions\">";
        if (context.withViewer)
            body +=
                ViewerLink(context, path, index, false) + " " + ViewerLink(context, path, index, true) + " ";
        body += "<a href=\"" + Attribute(path, ArtCopyPath(p)) + "\" download=\"" + name + "\">Download " +
                name + "</a></p>\n";
    }
    body += SauceFields(context, index, path);
    if (r.normalWidth != 0) {
        body += "<p class=\"picture\">" +
                Image(path, "art/" + p.path + "/" + PictureName, r.normalWidth, r.normalHeight, PictureScale,
                      AltText(context, index)) +
                "</p>\n";
    } else {
        body += "<p class=\"problem\" role=\"note\">No picture: " +
                EscapeHtml(r.problem.empty() ? "it could not be made" : HostNameAsUtf8(r.problem)) + "</p>\n";
    }
    body += Neighbours(context, path, index);
    AddPage(context, path, r.title.empty() ? name : EscapeHtml(r.title),
            Crumbs(context, path, p.container, name), body);
}
