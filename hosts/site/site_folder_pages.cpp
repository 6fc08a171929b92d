// The page of each folder and pack: its sub-folders and packs as cards, then
// its entries, 200 a page; a pack's with its download and its description.
#include <algorithm>

#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

std::size_t CountEntries(const SitePlan& plan, std::size_t container) {
    std::size_t count = plan.containers[container].pictures.size();
    for (std::size_t c : plan.containers[container].containers) count += CountEntries(plan, c);
    return count;
}

std::string Counted(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

bool HasPicture(const SitePageContext& context, std::size_t picture) {
    EntryGroup group = EntryGroupOf(KindOf(context.records[picture]));
    bool pictureKind =
        group == EntryGroup::TextArt || group == EntryGroup::TextMode || group == EntryGroup::Image;
    return pictureKind && context.records[picture].smallWidth != 0;
}

// The first entry with a picture, its own before those of the folders and
// packs inside it; a FILE_ID.DIZ only where diz says so.
std::size_t FirstPicture(const SitePageContext& context, std::size_t container, bool diz) {
    const SiteContainer& c = context.plan.containers[container];
    for (std::size_t p : c.pictures)
        if (HasPicture(context, p) && (diz || !IsDiz(context.plan.pictures[p]))) return p;
    for (std::size_t inner : c.containers) {
        std::size_t first = FirstPicture(context, inner, diz);
        if (first != NoIndex) return first;
    }
    return NoIndex;
}

// A pack's cover: its first picture, its FILE_ID.DIZ only when it has no other.
std::size_t CoverOf(const SitePageContext& context, std::size_t container) {
    std::size_t cover = FirstPicture(context, container, false);
    return cover != NoIndex ? cover : FirstPicture(context, container, true);
}

// The text of the pack's own FILE_ID.DIZ, "" when it has none.
std::string DizOf(const SitePageContext& context, const SiteContainer& c) {
    for (std::size_t p : c.pictures)
        if (IsDiz(context.plan.pictures[p])) return context.records[p].text;
    return "";
}

// Whether the UTF-8 character at at is a box-drawing, block or shade
// character (U+2500 to U+25A0): the drawing of a DIZ, not its words.
bool IsDrawing(const std::string& text, std::size_t at) {
    if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xe2) return false;
    unsigned char second = static_cast<unsigned char>(text[at + 1]);
    unsigned char third = static_cast<unsigned char>(text[at + 2]);
    return second == 0x94 || second == 0x95 || (second == 0x96 && third <= 0xa0);
}

// A DIZ's words for a card: its lines without their drawing, blanks run
// together, only the lines that hold a letter or a digit.
std::string WordsOf(const std::string& diz) {
    std::string words;
    std::size_t start = 0;
    while (start < diz.size()) {
        std::size_t end = diz.find('\n', start);
        if (end == std::string::npos) end = diz.size();
        std::string line;
        bool readable = false;
        for (std::size_t i = start; i < end; ++i) {
            if (IsDrawing(diz, i)) {
                i += 2;
                if (!line.empty() && line.back() != ' ') line += ' ';
                continue;
            }
            char c = diz[i];
            if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
            readable |= (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        static_cast<unsigned char>(c) >= 0xc0;
            line += c;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (readable) words += (words.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return words;
}

// A folder: its name and how many entries it holds; a pack: its cover and
// its description too.
std::string ContainerCard(const SitePageContext& context, const std::string& from, std::size_t index) {
    const SitePlan& plan = context.plan;
    const SiteContainer& c = plan.containers[index];
    std::string card = "<li><a href=\"" + Attribute(from, ContainerPage(c, 0)) + "\">";
    std::size_t cover = c.pack ? CoverOf(context, index) : NoIndex;
    if (cover != NoIndex) card += "<span class=\"thumb\">" + Thumbnail(context, from, cover) + "</span>";
    card += "<span class=\"name\">" + Shown(c.name) + (c.pack ? "" : "/") + "</span><span class=\"count\">" +
            Counted(CountEntries(plan, index)) + "</span></a>";
    std::string words = c.pack ? WordsOf(DizOf(context, c)) : "";
    if (!words.empty()) card += "<p class=\"description\">" + EscapeHtml(words) + "</p>";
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
                Counted(CountEntries(context.plan, index)) + "</p>\n";
    std::string diz = c.pack ? DizOf(context, c) : "";
    if (!diz.empty()) head += "<pre class=\"description\">" + EscapeHtml(diz) + "</pre>\n";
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
            body += "<h2>Entries</h2>\n" + PageLinks(path, c, page, pages) + "<ul class=\"grid\">\n";
            for (std::size_t i = first; i < last; ++i) body += PictureCard(context, path, c.pictures[i]);
            body += "</ul>\n" + PageLinks(path, c, page, pages);
        }
        if (c.containers.empty() && c.pictures.empty()) body += "<p>Nothing here yet.</p>\n";
        AddPage(context, path, title, index == 0 ? "" : Crumbs(context, path, index, ""), body);
    }
}
