// The artists and the groups: who the SAUCE records credit (the author and
// the group, trimmed, one name for spellings that differ only in case), an
// index of each and a page of the pictures each is credited with.
#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

// Each run of other characters becomes one dash, and none leads: "the  artist!" gives
// "the-artist-" and then eight digits of the hash. The hash is of the whole key, so "a b" and
// "a-b", or long names alike in their first 40 characters, still get separate pages. A key without
// letters or digits is named by the hash alone.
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

void Credit(Credits& credits, const std::string& name, std::size_t picture) {
    if (!NamesSomeone(name)) return;
    std::string key = CreditKey(name);
    auto& entry = credits.byKey[key];
    // The first spelling met is the one shown; later ones only add their picture. The name must
    // hold more than blanks here, since substr throws when nothing is found.
    if (entry.first.empty()) entry.first = name.substr(name.find_first_not_of(" \t"));
    entry.first = entry.first.substr(0, entry.first.find_last_not_of(" \t") + 1);
    entry.second.push_back(picture);
}

}  // namespace

// The address depends on the key alone, so every spelling that shares a key leads to the same
// page.
std::string CreditPage(const Credits& credits, const std::string& name) {
    return credits.folder + "/" + CreditSlug(CreditKey(name));
}

// Must run before pages are made, because links take their folder from here. Tree order settles
// both the order of pictures on a credit's page and which spelling is shown.
void CollectCredits(SitePageContext& context) {
    context.artists = {"Artists", "artists", "author", {}};
    context.groups = {"Groups", "groups", "group", {}};
    for (std::size_t i : TreeOrderOf(context.plan).pictures) {
        Credit(context.artists, context.records[i].author, i);
        Credit(context.groups, context.records[i].group, i);
    }
}

void AddCreditPage(SitePageContext& context, const Credits& credits, const std::string& name,
                   const std::vector<std::size_t>& pictures) {
    std::string path = CreditPage(credits, name);
    std::string body = "<h1>" + EscapeHtml(name) + "</h1>\n<ul class=\"grid\">\n";
    for (std::size_t p : pictures) body += PictureCard(context, path, p);
    body += "</ul>\n";
    AddPage(context, path, EscapeHtml(name),
            "<a href=\"" + Attribute(path, credits.folder + "/index.html") + "\">" + credits.heading + "</a>",
            body);
}

void AddCreditIndex(SitePageContext& context, const Credits& credits) {
    std::string index = credits.folder + "/index.html";
    std::string list;
    for (const auto& [key, entry] : credits.byKey)
        list += "<li><a href=\"" + Attribute(index, CreditPage(credits, entry.first)) + "\">" +
                EscapeHtml(entry.first) + "</a> (" + std::to_string(entry.second.size()) + ")</li>\n";
    std::string body = "<h1>" + credits.heading + "</h1>\n";
    // Without names the index is still made, with a sentence in place of the list.
    body += list.empty() ? "<p>No " + credits.field + " is named in the SAUCE records.</p>\n"
                         : "<ul class=\"credits\">\n" + list + "</ul>\n";
    AddPage(context, index, credits.heading, "", body);
}
