// The page of each entry, shown as what it is: text art as its whole piece
// and as the program shows it (with View, the program on this file in the
// browser); a text-mode format as its picture; an image as itself; music
// with the browser's player where it plays it; anything else as its kind.
// Every one has its Download, its SAUCE record, and the entries before and
// after it in its folder or pack.
#include <algorithm>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

// The program's normal view holds 200 rows: 50 on each of its four pages.
constexpr int ViewRows = 200;
// Its pictures are 4 pixels a cell; shown at twice that, a row of 80 cells
// is as wide as the whole piece's 640 pixels.
constexpr int ViewScale = 2;

std::string ViewerLink(const SitePageContext& context, const std::string& from, std::size_t picture,
                       bool small) {
    // The viewer fetches the file by its URL relative to the viewer's page.
    std::string file = "../" + EscapeUrlPath(ArtCopyPath(context.plan.pictures[picture]));
    std::string url =
        Link(from, "viewer/index.html") + "?file=" + EscapeUrlPart(file) + (small ? "&mode=small" : "");
    return "<a class=\"view\" href=\"" + EscapeHtml(url) + "\">" + (small ? "View small" : "View") + "</a>";
}

std::string Actions(const SitePageContext& context, const std::string& path, std::size_t index) {
    const SitePicture& p = context.plan.pictures[index];
    std::string name = Shown(p.name);
    std::string actions = "<p class=\"actions\">";
    if (context.withViewer && EntryGroupOf(KindOf(context.records[index])) == EntryGroup::TextArt)
        actions +=
            ViewerLink(context, path, index, false) + " " + ViewerLink(context, path, index, true) + " ";
    return actions + "<a href=\"" + Attribute(path, ArtCopyPath(p)) + "\" download=\"" + name +
           "\">Download " + name + "</a></p>\n";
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
    return "<nav class=\"neighbours\" aria-label=\"Entries\">" + neighbours + "</nav>\n";
}

std::string Figure(const std::string& cls, const std::string& image, const std::string& caption) {
    return "<figure class=\"" + cls + "\">" + image + "<figcaption>" + caption + "</figcaption></figure>\n";
}

std::string PictureFile(const SitePageContext& context, std::size_t index, const char* name) {
    return "art/" + context.plan.pictures[index].path + "/" + name;
}

// What the program's view shows otherwise than the whole piece.
std::string ViewNotes(const PictureRecord& r) {
    std::string notes;
    auto note = [&](const std::string& text) { notes += "<li>" + text + "</li>"; };
    if (r.pieceNotes & PieceTallerThanTheView)
        note(
            "The piece has more rows than the program's " + std::to_string(ViewRows) +
            ": it draws the later rows over the first, as it does in the program. The whole piece is above.");
    if (r.pieceNotes & PieceCutIntoParts)
        note("The program reads the first 65,534 bytes of the file; the whole piece above is all of it.");
    if (r.pieceNotes & PieceLineFeeds)
        note(
            "The file ends its lines with line feeds alone: the program steps down without going back to "
            "the left edge; the whole piece reads them as line ends.");
    if (r.pieceNotes & PieceWiderThanShown)
        note("The piece is wider than 80 columns: both pictures wrap it at 80.");
    return notes.empty() ? "" : "<ul class=\"notes\">" + notes + "</ul>\n";
}

std::string TextArtShown(const SitePageContext& context, std::size_t index) {
    const PictureRecord& r = context.records[index];
    const std::string path = PicturePage(context.plan.pictures[index]);
    std::string alt = AltText(context, index);
    std::string shown =
        Figure("piece", Image(path, PictureFile(context, index, PieceName), r.pieceWidth, r.pieceHeight, alt),
               "The whole piece: " + std::to_string(r.pieceHeight / 16) + " rows of text");
    shown += "<h2>In the program</h2>\n";
    shown += Figure("view",
                    Image(path, PictureFile(context, index, PictureName), r.normalWidth * ViewScale,
                          r.normalHeight * ViewScale, alt + " as the program shows it"),
                    r.pieceNotes & PieceTallerThanTheView
                        ? "What the program shows: its view of the file's first " + std::to_string(ViewRows) +
                              " rows, scrolled through with the arrow keys"
                        : "What the program shows after its fade-in");
    return shown + ViewNotes(r);
}

std::string EntryShown(const SitePageContext& context, std::size_t index) {
    const PictureRecord& r = context.records[index];
    const std::string path = PicturePage(context.plan.pictures[index]);
    EntryKind kind = KindOf(r);
    if (KindHasPictures(kind) && r.smallWidth == 0)
        return "<p class=\"problem\" role=\"note\">No picture: " +
               EscapeHtml(r.problem.empty() ? "it could not be made" : HostNameAsUtf8(r.problem)) + "</p>\n";
    switch (EntryGroupOf(kind)) {
        case EntryGroup::TextArt:
            return TextArtShown(context, index);
        case EntryGroup::TextMode:
            return Figure("picture",
                          Image(path, PictureFile(context, index, PictureName), r.normalWidth, r.normalHeight,
                                AltText(context, index)),
                          EscapeHtml(EntryKindLabel(kind)) + std::string(" as libansilove draws it"));
        case EntryGroup::Image: {
            // A browser shows the image itself; a PCX as its PNG.
            std::string file = PictureNamesOf(kind).size() > 1 ? PictureFile(context, index, PictureName)
                                                               : ArtCopyPath(context.plan.pictures[index]);
            return Figure(
                "picture image",
                Image(path, file, r.normalWidth, r.normalHeight, AltText(context, index), "image"),
                std::to_string(r.normalWidth) + " \u00d7 " + std::to_string(r.normalHeight) + " pixels");
        }
        default: {
            std::string player = Player(context, path, index);
            return player.empty() ? "" : "<p class=\"player\">" + player + "</p>\n";
        }
    }
}

}  // namespace

void AddPicturePage(SitePageContext& context, std::size_t index) {
    const SitePicture& p = context.plan.pictures[index];
    const PictureRecord& r = context.records[index];
    std::string path = PicturePage(p);
    std::string name = Shown(p.name);
    std::string heading = r.title.empty() ? name : EscapeHtml(r.title);
    std::string body = "<h1>" + heading + "</h1>\n<p class=\"kind\">" + EscapeHtml(KindLine(r)) + "</p>\n";
    // The art's copy is there when its bytes were read (its hash).
    if (!r.hash.empty()) body += Actions(context, path, index);
    body += EntryShown(context, index);
    body += SauceRecordFields(context, index, path);
    body += Neighbours(context, path, index);
    AddPage(context, path, heading, Crumbs(context, path, p.container, name), body);
}
