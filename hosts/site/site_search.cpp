// The search page and its index, matched in the browser (assets/search.js):
// every picture's name, title, author, group and where it is (its folders
// and packs, by name), with its folder (its page and thumbnail are there)
// and the thumbnail's size. The places are listed once and each picture
// names its place by number, so that the index stays small.
#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

namespace {

// "1996 / ACID-0596.ZIP / INNER.ZIP": the folders and packs above the
// container and the container itself, as shown; "" for the top.
std::string PlaceOf(const SitePlan& plan, std::size_t container) {
    std::string place;
    for (std::size_t c = container; c != 0 && c != NoIndex; c = plan.containers[c].parent)
        place = HostNameAsUtf8(plan.containers[c].name) + (place.empty() ? "" : " / " + place);
    return place;
}

std::string SearchIndex(const SitePageContext& context) {
    const SitePlan& plan = context.plan;
    TreeOrder order = TreeOrderOf(plan);
    std::vector<std::size_t> placeOf(plan.containers.size());
    std::string json = "{\"places\":[";
    for (std::size_t at = 0; at < order.containers.size(); ++at) {
        placeOf[order.containers[at]] = at;
        json += (at == 0 ? "\n" : ",\n") + JsonString(PlaceOf(plan, order.containers[at]));
    }
    json += "],\n\"pictures\":[";
    for (std::size_t i : order.pictures) {
        const SitePicture& p = plan.pictures[i];
        const PictureRecord& r = context.records[i];
        json += (json.back() == '[' ? "\n[" : ",\n[") + JsonString(HostNameAsUtf8(p.name)) + "," +
                JsonString(r.title) + "," + JsonString(r.author) + "," + JsonString(r.group) + "," +
                std::to_string(placeOf[p.container]) + "," + JsonString(EscapeUrlPath(p.path)) + "," +
                std::to_string(r.smallWidth) + "," + std::to_string(r.smallHeight) + "]";
    }
    return json + "\n]}\n";
}

}  // namespace

void AddSearchPages(SitePageContext& context) {
    context.pages.push_back({SearchIndexName, SearchIndex(context)});
    std::string body =
        "<h1>Search</h1>\n<form id=\"search\" role=\"search\"><label for=\"query\">Name, title, author, "
        "group, "
        "pack or folder</label> <input id=\"query\" name=\"q\" type=\"search\" autocomplete=\"off\"> <button "
        "type=\"submit\">Search</button></form>\n"
        "<p id=\"status\" aria-live=\"polite\">Searching needs JavaScript.</p>\n<ul id=\"results\" "
        "class=\"results\"></ul>\n";
    AddPage(context, "search.html", "Search", "", body, "search.js");
}
