// The search page and its index: every picture's name, title, author and
// group, matched in the browser (assets/search.js).
#include "hosts/site/site_page_parts.h"
#include "hosts/site/site_text.h"

void AddSearchPages(SitePageContext& context) {
    const SitePlan& plan = context.plan;
    std::string json = "[";
    for (std::size_t i = 0; i < plan.pictures.size(); ++i) {
        const PictureRecord& r = context.records[i];
        json += i == 0 ? "\n[" : ",\n[";
        json += JsonString(HostNameAsUtf8(plan.pictures[i].name)) + "," + JsonString(r.title) + "," +
                JsonString(r.author) + "," + JsonString(r.group) + "," +
                JsonString(EscapeUrlPath(PicturePage(plan.pictures[i]))) + "]";
    }
    context.pages.push_back({SearchIndexName, json + "\n]\n"});
    std::string body =
        "<h1>Search</h1>\n<form id=\"search\" role=\"search\"><label for=\"query\">Name, title, author "
        "or "
        "group</label> <input id=\"query\" name=\"q\" type=\"search\" autocomplete=\"off\"> <button "
        "type=\"submit\">Search</button></form>\n"
        "<p id=\"status\" aria-live=\"polite\">Searching needs JavaScript.</p>\n<ul id=\"results\" "
        "class=\"results\"></ul>\n";
    AddPage(context, "search.html", "Search", "", body, "search.js");
}
