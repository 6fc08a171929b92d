#include "hosts/site/site_pages.h"

#include <algorithm>
#include <map>

#include "hosts/site/site_text.h"
#include "platform/sauce.h"

namespace {

constexpr const char* SiteTitle = "Art archive";
constexpr const char* Policy =
    "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'self'";
constexpr int ThumbnailScale = 2;
constexpr int PictureScale = 2;

std::string ContainerFolder(const SiteContainer& container) {
    return container.path.empty() ? "" : "art/" + container.path + "/";
}

// The page of a folder or pack: its first page is index.html, the next ones
// ~page2.html, ~page3.html, ...
std::string ContainerPage(const SiteContainer& container, std::size_t page) {
    return ContainerFolder(container) +
           (page == 0 ? "index.html" : "~page" + std::to_string(page + 1) + ".html");
}

std::string PicturePage(const SitePicture& picture) { return "art/" + picture.path + "/index.html"; }

// From the page at from (below OUTDIR) to the file at to (below OUTDIR), as
// a relative URL.
std::string Link(const std::string& from, const std::string& to) {
    std::string up;
    for (char c : from)
        if (c == '/') up += "../";
    return up + EscapeUrlPath(to);
}

std::string Attribute(const std::string& from, const std::string& to) { return EscapeHtml(Link(from, to)); }

std::string Shown(const std::string& hostBytes) { return EscapeHtml(HostNameAsUtf8(hostBytes)); }

std::string CreditSlug(const std::string& key) {
    std::string slug;
    for (char c : key) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep)
            slug += c;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
        if (slug.size() >= 40) break;
    }
    return slug + (slug.empty() || slug.back() == '-' ? "" : "-") + HashHex(key).substr(0, 8) + ".html";
}

struct Credits {
    std::string heading;  // "Artists", "Groups"
    std::string folder;   // below OUTDIR
    std::string field;    // "author", "group": what the SAUCE record calls it
    // By key: the name as first met, and the pictures credited.
    std::map<std::string, std::pair<std::string, std::vector<std::size_t>>> byKey;
};

class PageWriter {
public:
    PageWriter(const SitePlan& plan, const std::vector<PictureRecord>& records, bool withViewer)
        : plan_(plan), records_(records), withViewer_(withViewer) {
        artists_ = {"Artists", "artists", "author", {}};
        groups_ = {"Groups", "groups", "group", {}};
        for (std::size_t i = 0; i < plan_.pictures.size(); ++i) {
            Credit(artists_, records_[i].author, i);
            Credit(groups_, records_[i].group, i);
        }
    }

    std::vector<SitePage> All() {
        for (std::size_t c = 0; c < plan_.containers.size(); ++c) ContainerPages(c);
        for (std::size_t i = 0; i < plan_.pictures.size(); ++i) PicturePageOf(i);
        CreditPages(artists_);
        CreditPages(groups_);
        SearchPages();
        return std::move(pages_);
    }

private:
    static void Credit(Credits& credits, const std::string& name, std::size_t picture) {
        std::string key = CreditKey(name);
        if (key.empty()) return;
        auto& entry = credits.byKey[key];
        if (entry.first.empty()) entry.first = name.substr(name.find_first_not_of(" \t"));
        entry.first = entry.first.substr(0, entry.first.find_last_not_of(" \t") + 1);
        entry.second.push_back(picture);
    }

    std::string CreditPage(const Credits& credits, const std::string& name) const {
        return credits.folder + "/" + CreditSlug(CreditKey(name));
    }

    void Add(const std::string& path, const std::string& title, const std::string& crumbs,
             const std::string& body, const std::string& script = "") {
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
        pages_.push_back({path, html});
    }

    // Links to the folders and packs above container (itself as text).
    std::string Crumbs(const std::string& from, std::size_t container, const std::string& last) const {
        std::vector<std::size_t> chain;
        for (std::size_t c = container; c != NoIndex; c = plan_.containers[c].parent) chain.push_back(c);
        std::reverse(chain.begin(), chain.end());
        std::string crumbs;
        for (std::size_t c : chain) {
            std::string name = c == 0 ? "Top" : Shown(plan_.containers[c].name);
            if (c == container && last.empty()) {
                crumbs += "<span aria-current=\"page\">" + name + "</span>";
            } else {
                crumbs += "<a href=\"" + Attribute(from, ContainerPage(plan_.containers[c], 0)) + "\">" +
                          name + "</a> / ";
            }
        }
        if (!last.empty()) crumbs += "<span aria-current=\"page\">" + last + "</span>";
        return crumbs;
    }

    std::string AltText(std::size_t picture) const {
        const PictureRecord& r = records_[picture];
        if (!r.title.empty() && !r.author.empty()) return EscapeHtml(r.title + " by " + r.author);
        if (!r.title.empty()) return EscapeHtml(r.title);
        return Shown(plan_.pictures[picture].name);
    }

    std::string Image(const std::string& from, const std::string& file, int width, int height, int scale,
                      const std::string& alt) const {
        return "<img src=\"" + Attribute(from, file) + "\" width=\"" + std::to_string(width * scale) +
               "\" height=\"" + std::to_string(height * scale) + "\" alt=\"" + alt + "\">";
    }

    std::string Thumbnail(const std::string& from, std::size_t picture) const {
        const PictureRecord& r = records_[picture];
        if (r.smallWidth == 0) return "<span class=\"missing\">no picture</span>";
        return Image(from, "art/" + plan_.pictures[picture].path + "/" + ThumbnailName, r.smallWidth,
                     r.smallHeight, ThumbnailScale, AltText(picture));
    }

    // Title, author, group and date as a description list.
    std::string SauceFields(std::size_t picture, const std::string& from) const {
        const PictureRecord& r = records_[picture];
        std::string fields;
        auto field = [&](const char* label, const std::string& value, const Credits* credits) {
            if (value.empty()) return;
            std::string text = EscapeHtml(value);
            if (credits != nullptr && !CreditKey(value).empty())
                text = "<a href=\"" + Attribute(from, CreditPage(*credits, value)) + "\">" + text + "</a>";
            fields += "<dt>" + std::string(label) + "</dt><dd>" + text + "</dd>";
        };
        field("Title", r.title, nullptr);
        field("Author", r.author, &artists_);
        field("Group", r.group, &groups_);
        field("Date", r.date, nullptr);
        return fields.empty() ? "" : "<dl class=\"sauce\">" + fields + "</dl>";
    }

    std::string PictureCard(const std::string& from, std::size_t picture) const {
        return "<li><a href=\"" + Attribute(from, PicturePage(plan_.pictures[picture])) +
               "\"><span class=\"thumb\">" + Thumbnail(from, picture) + "</span><span class=\"name\">" +
               Shown(plan_.pictures[picture].name) + "</span></a>" + SauceFields(picture, from) + "</li>\n";
    }

    std::size_t CountPictures(std::size_t container) const {
        std::size_t count = plan_.containers[container].pictures.size();
        for (std::size_t c : plan_.containers[container].containers) count += CountPictures(c);
        return count;
    }

    // A folder: its name and how many pictures it holds; a pack: its first
    // picture's thumbnail too, and its FILE_ID.DIZ as the art it is.
    std::string ContainerCard(const std::string& from, std::size_t index) const {
        const SiteContainer& c = plan_.containers[index];
        std::size_t count = CountPictures(index);
        std::string card = "<li><a href=\"" + Attribute(from, ContainerPage(c, 0)) + "\">";
        // The pack's first picture, its DIZ only when there is no other.
        auto first = std::find_if(c.pictures.begin(), c.pictures.end(),
                                  [&](std::size_t p) { return !IsDiz(plan_.pictures[p]); });
        if (first == c.pictures.end() && !c.pictures.empty()) first = c.pictures.begin();
        if (c.pack && first != c.pictures.end())
            card += "<span class=\"thumb\">" + Thumbnail(from, *first) + "</span>";
        card += "<span class=\"name\">" + Shown(c.name) + (c.pack ? "" : "/") +
                "</span><span class=\"count\">" + std::to_string(count) +
                (count == 1 ? " picture" : " pictures") + "</span></a>";
        for (std::size_t p : c.pack ? c.pictures : std::vector<std::size_t>()) {
            const PictureRecord& r = records_[p];
            if (!IsDiz(plan_.pictures[p]) || r.normalWidth == 0) continue;
            card += "<span class=\"diz\">" +
                    Image(from, "art/" + plan_.pictures[p].path + "/" + PictureName, r.normalWidth,
                          r.normalHeight, 1, EscapeHtml(r.text.empty() ? "FILE_ID.DIZ" : r.text)) +
                    "</span>";
            break;
        }
        if (!c.problem.empty()) card += "<span class=\"problem\">Cannot be read in full</span>";
        return card + "</li>\n";
    }

    std::string PageLinks(const std::string& from, const SiteContainer& c, std::size_t page,
                          std::size_t pages) {
        if (pages <= 1) return "";
        std::string links = "<nav class=\"pages\" aria-label=\"Pages\">";
        for (std::size_t p = 0; p < pages; ++p) {
            std::string number = std::to_string(p + 1);
            links += p == page
                         ? "<span aria-current=\"page\">" + number + "</span> "
                         : "<a href=\"" + Attribute(from, ContainerPage(c, p)) + "\">" + number + "</a> ";
        }
        return links + "</nav>\n";
    }

    void ContainerPages(std::size_t index) {
        const SiteContainer& c = plan_.containers[index];
        std::size_t pages =
            std::max<std::size_t>(1, (c.pictures.size() + PicturesPerPage - 1) / PicturesPerPage);
        std::string title = index == 0 ? "Top" : Shown(c.name);
        for (std::size_t page = 0; page < pages; ++page) {
            std::string path = ContainerPage(c, page);
            std::string body = "<h1>" + (index == 0 ? std::string(SiteTitle) : title) + "</h1>\n";
            if (c.pack) {
                body += "<p class=\"pack\"><a href=\"" + Attribute(path, PackCopyPath(c)) + "\" download=\"" +
                        Shown(c.name) + "\">Download " + Shown(c.name) + "</a> \u00b7 " +
                        std::to_string(CountPictures(index)) +
                        (CountPictures(index) == 1 ? " picture" : " pictures") + "</p>\n";
            }
            if (!c.problem.empty())
                body += "<p class=\"problem\" role=\"note\">This pack cannot be read in full: " +
                        EscapeHtml(HostNameAsUtf8(c.problem)) + "</p>\n";
            if (page == 0 && !c.containers.empty()) {
                body += "<h2>Folders and packs</h2>\n<ul class=\"cards\">\n";
                for (std::size_t child : c.containers) body += ContainerCard(path, child);
                body += "</ul>\n";
            }
            std::size_t first = page * PicturesPerPage;
            std::size_t last = std::min(c.pictures.size(), first + PicturesPerPage);
            if (first < last) {
                body += "<h2>Pictures</h2>\n" + PageLinks(path, c, page, pages) + "<ul class=\"grid\">\n";
                for (std::size_t i = first; i < last; ++i) body += PictureCard(path, c.pictures[i]);
                body += "</ul>\n" + PageLinks(path, c, page, pages);
            }
            if (c.containers.empty() && c.pictures.empty()) body += "<p>Nothing here yet.</p>\n";
            Add(path, title, index == 0 ? "" : Crumbs(path, index, ""), body);
        }
    }

    std::string ViewerLink(const std::string& from, std::size_t picture, bool small) const {
        // The viewer fetches the file by its URL relative to the viewer's page.
        std::string file = "../" + EscapeUrlPath(ArtCopyPath(plan_.pictures[picture]));
        std::string url =
            Link(from, "viewer/index.html") + "?file=" + EscapeUrlPart(file) + (small ? "&mode=small" : "");
        return "<a class=\"view\" href=\"" + EscapeHtml(url) + "\">" + (small ? "View small" : "View") +
               "</a>";
    }

    void PicturePageOf(std::size_t index) {
        const SitePicture& p = plan_.pictures[index];
        const PictureRecord& r = records_[index];
        std::string path = PicturePage(p);
        std::string name = Shown(p.name);
        std::string body = "<h1>" + (r.title.empty() ? name : EscapeHtml(r.title)) + "</h1>\n";
        // The art's copy is there when its bytes were read (its hash).
        if (!r.hash.empty()) {
            body += "<p class=\"actions\">";
            if (withViewer_)
                body += ViewerLink(path, index, false) + " " + ViewerLink(path, index, true) + " ";
            body += "<a href=\"" + Attribute(path, ArtCopyPath(p)) + "\" download=\"" + name +
                    "\">Download " + name + "</a></p>\n";
        }
        body += SauceFields(index, path);
        if (r.normalWidth != 0) {
            body += "<p class=\"picture\">" +
                    Image(path, "art/" + p.path + "/" + PictureName, r.normalWidth, r.normalHeight,
                          PictureScale, AltText(index)) +
                    "</p>\n";
        } else {
            body += "<p class=\"problem\" role=\"note\">No picture: " +
                    EscapeHtml(r.problem.empty() ? "it could not be made" : HostNameAsUtf8(r.problem)) +
                    "</p>\n";
        }
        const std::vector<std::size_t>& siblings = plan_.containers[p.container].pictures;
        std::size_t at = std::find(siblings.begin(), siblings.end(), index) - siblings.begin();
        std::string neighbours;
        if (at > 0)
            neighbours += "<a rel=\"prev\" href=\"" +
                          Attribute(path, PicturePage(plan_.pictures[siblings[at - 1]])) +
                          "\">Previous: " + Shown(plan_.pictures[siblings[at - 1]].name) + "</a> ";
        if (at + 1 < siblings.size())
            neighbours += "<a rel=\"next\" href=\"" +
                          Attribute(path, PicturePage(plan_.pictures[siblings[at + 1]])) +
                          "\">Next: " + Shown(plan_.pictures[siblings[at + 1]].name) + "</a>";
        if (!neighbours.empty())
            body += "<nav class=\"neighbours\" aria-label=\"Pictures\">" + neighbours + "</nav>\n";
        Add(path, r.title.empty() ? name : EscapeHtml(r.title), Crumbs(path, p.container, name), body);
    }

    void CreditPages(const Credits& credits) {
        std::string index = credits.folder + "/index.html";
        std::string list;
        for (const auto& [key, entry] : credits.byKey) {
            list += "<li><a href=\"" + Attribute(index, CreditPage(credits, entry.first)) + "\">" +
                    EscapeHtml(entry.first) + "</a> (" + std::to_string(entry.second.size()) + ")</li>\n";
            std::string path = CreditPage(credits, entry.first);
            std::string body = "<h1>" + EscapeHtml(entry.first) + "</h1>\n<ul class=\"grid\">\n";
            for (std::size_t p : entry.second) body += PictureCard(path, p);
            body += "</ul>\n";
            Add(path, EscapeHtml(entry.first),
                "<a href=\"" + Attribute(path, index) + "\">" + credits.heading + "</a>", body);
        }
        std::string body = "<h1>" + credits.heading + "</h1>\n";
        body += list.empty() ? "<p>No " + credits.field + " is named in the SAUCE records.</p>\n"
                             : "<ul class=\"credits\">\n" + list + "</ul>\n";
        Add(index, credits.heading, "", body);
    }

    void SearchPages() {
        std::string json = "[";
        for (std::size_t i = 0; i < plan_.pictures.size(); ++i) {
            const PictureRecord& r = records_[i];
            json += i == 0 ? "\n[" : ",\n[";
            json += JsonString(HostNameAsUtf8(plan_.pictures[i].name)) + "," + JsonString(r.title) + "," +
                    JsonString(r.author) + "," + JsonString(r.group) + "," +
                    JsonString(EscapeUrlPath(PicturePage(plan_.pictures[i]))) + "]";
        }
        pages_.push_back({SearchIndexName, json + "\n]\n"});
        std::string body =
            "<h1>Search</h1>\n<form id=\"search\" role=\"search\"><label for=\"query\">Name, title, author "
            "or "
            "group</label> <input id=\"query\" name=\"q\" type=\"search\" autocomplete=\"off\"> <button "
            "type=\"submit\">Search</button></form>\n"
            "<p id=\"status\" aria-live=\"polite\">Searching needs JavaScript.</p>\n<ul id=\"results\" "
            "class=\"results\"></ul>\n";
        Add("search.html", "Search", "", body, "search.js");
    }

    const SitePlan& plan_;
    const std::vector<PictureRecord>& records_;
    bool withViewer_;
    Credits artists_;
    Credits groups_;
    std::vector<SitePage> pages_;
};

}  // namespace

std::string ArtCopyPath(const std::string& picturePath) { return "art/" + picturePath + "/~art"; }

std::string PackCopyPath(const std::string& packPath, const std::string& packName) {
    return "art/" + packPath + "/~pack/" + InertFileName(HostNameAsUtf8(packName));
}

bool IsDiz(const SitePicture& picture) {
    std::string name = picture.entry.empty() ? picture.name : picture.entry;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name == "FILE_ID.DIZ";
}

std::string DizText(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.size() - ReadSauceTail(bytes).trailerSize);
    std::string::size_type eof = text.find('\x1a');
    if (eof != std::string::npos) text.resize(eof);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            // An escape sequence: ESC [ parameters and one final character,
            // or ESC and one character.
            if (i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
            } else {
                ++i;
            }
            continue;
        }
        bool blank = c <= ' ';
        if (blank && (plain.empty() || plain.back() == ' ')) continue;
        plain += blank ? ' ' : static_cast<char>(c);
    }
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return Cp437AsUtf8(plain);
}

std::vector<SitePage> MakeSitePages(const SitePlan& plan, const std::vector<PictureRecord>& records,
                                    bool withViewer) {
    return PageWriter(plan, records, withViewer).All();
}
