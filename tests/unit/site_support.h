// Checks of the gallery's pages for the site tests: a scanner of a page's
// tags that accepts only the elements and attributes the site writes (so a
// name that broke out of its escaping shows as a tag or an attribute of its
// own), and the resolution of a page's relative links to files of the site.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace site_test {

struct PageCheck {
    std::string problems;            // empty when the page passes
    std::vector<std::string> links;  // every href and src, as the browser reads them
};

inline std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t end = text.find(';', i);
        std::string name = text.substr(i + 1, end - i - 1);
        out += name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\"" : "'";
        i = end;
    }
    return out;
}

inline PageCheck CheckPage(const std::string& html) {
    static const std::set<std::string> Elements = {
        "!doctype", "html", "head", "meta",  "title", "link",   "script", "body",   "header",     "nav",
        "a",        "span", "main", "h1",    "h2",    "p",      "ul",     "li",     "dl",         "dt",
        "dd",       "img",  "form", "label", "input", "button", "pre",    "figure", "figcaption", "audio"};
    static const std::set<std::string> Attributes = {
        "lang",  "charset",    "name",         "content", "http-equiv",   "rel",       "href",     "src",
        "defer", "aria-label", "aria-current", "class",   "download",     "width",     "height",   "alt",
        "role",  "id",         "for",          "type",    "autocomplete", "aria-live", "controls", "preload"};
    PageCheck check;
    if (html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';") ==
        std::string::npos)
        check.problems += "no Content-Security-Policy; ";
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        std::size_t i = at + 1;
        if (i < html.size() && html[i] == '/') ++i;
        std::size_t nameEnd = html.find_first_of(" >", i);
        std::string element = html.substr(i, nameEnd - i);
        for (char& c : element) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (Elements.count(element) == 0) check.problems += "element <" + element + ">; ";
        std::set<std::string> seen;
        i = nameEnd;
        while (i < html.size() && html[i] != '>') {
            if (html[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t end = html.find_first_of("= >", i);
            std::string attribute = html.substr(i, end - i);
            std::string value;
            i = end;
            if (html[i] == '=') {
                if (html[i + 1] != '"') {
                    check.problems += "unquoted " + attribute + "; ";
                    break;
                }
                std::size_t close = html.find('"', i + 2);
                value = Unescape(html.substr(i + 2, close - i - 2));
                i = close + 1;
            }
            if (element != "!doctype" && Attributes.count(attribute) == 0)
                check.problems += "attribute " + attribute + " on <" + element + ">; ";
            seen.insert(attribute);
            if (attribute == "href" || attribute == "src") {
                if (value.empty() || value[0] == '/' || value.find(':') != std::string::npos)
                    check.problems += "not a relative link: " + value + "; ";
                check.links.push_back(value);
            }
        }
        if (element == "img" &&
            (seen.count("width") == 0 || seen.count("height") == 0 || seen.count("alt") == 0))
            check.problems += "an image without width, height or alt; ";
        at = i;
    }
    return check;
}

inline int HexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

inline std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file below the site a link of the page at page (below the site)
// names, its query left out; "" when it leaves the site.
inline std::string ResolveLink(const std::string& page, const std::string& link) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    std::size_t slash;
    while ((slash = page.find('/', start)) != std::string::npos) {
        parts.push_back(page.substr(start, slash - start));
        start = slash + 1;
    }
    std::string path = link.substr(0, link.find_first_of("?#"));
    start = 0;
    for (;;) {
        slash = path.find('/', start);
        std::string part = PercentDecoded(path.substr(start, slash - start));
        if (part == "..") {
            if (parts.empty()) return "";
            parts.pop_back();
        } else if (part != "." && !part.empty()) {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& part : parts) resolved += (resolved.empty() ? "" : "/") + part;
    return resolved;
}

// The file a viewer link hands the viewer (its file parameter, resolved
// against the viewer's page), or "" for another link.
inline std::string ViewerFile(const std::string& page, const std::string& link) {
    std::size_t query = link.find("?file=");
    if (query == std::string::npos) return "";
    std::string viewer = ResolveLink(page, link);
    std::string file = PercentDecoded(link.substr(query + 6, link.find('&', query) - query - 6));
    return ResolveLink(viewer, file);
}

inline std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace site_test
