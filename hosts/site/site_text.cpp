/*
 * Turns names and text into forms fit for HTML, URLs, JSON and file paths, and hashes content to
 * tell changes. The escapers work byte by byte in one pass and expect raw text: giving them their
 * own output escapes it twice. ContentHash keeps a running state across blocks, and HashHex is the
 * same hash for bytes already in memory, so the two can be compared. Letter case is changed for
 * ASCII only, whatever the locale.
 */
#include "hosts/site/site_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The bytes are read as unsigned, or those from 0x80 up could give a negative index into Hex. A
// space (0x20) becomes "%20", and a two-byte UTF-8 character C3 A9 becomes "%C3%A9".
std::string EscapeUrlPart(const std::string& part) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : part) {
        if (Unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

std::string EscapeUrlPath(const std::string& path) {
    std::string out;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type slash = path.find('/', start);
        // At the last part slash is npos, and substr cuts the huge count down to what is left. "a
        // b/c#1" gives "a%20b/c%231"; empty parts and a final "/" are kept.
        out += EscapeUrlPart(path.substr(start, slash - start));
        if (slash == std::string::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string CreditKey(const std::string& utf8) {
    std::string::size_type first = utf8.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // The last non-blank is sure to exist, since a first one was found.
    std::string key = utf8.substr(first, utf8.find_last_not_of(" \t") - first + 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Works on the trimmed key, so blanks around the brackets do not matter. A lone "(" is not
// bracketed and counts as a name.
bool NamesSomeone(const std::string& utf8) {
    std::string key = CreditKey(utf8);
    if (key.empty()) return false;
    bool bracketed = (key.front() == '(' && key.back() == ')') || (key.front() == '[' && key.back() == ']');
    return !bracketed;
}

namespace {

// Eight bytes a step, each step a multiply and a fold: fast enough for a
// whole archive's files, and every byte moves every bit of the result.
constexpr std::uint64_t Odd = 0xff51afd7ed558ccdull;

// A multiplication carries changes only towards the higher bits; the shift brings them back down
// to the lower half.
std::uint64_t Step(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * Odd;
    return hash ^ (hash >> 32);
}

}  // namespace

// The result does not depend on how the bytes are cut into blocks. After 5 bytes, a block of 6
// gives 3 to complete the held word, which is hashed, and leaves 3 in tail_; count_ is then 11,
// and 11 % 8 tells how many are held.
void ContentHash::Add(const std::uint8_t* bytes, std::size_t count) {
    std::size_t held = count_ % 8;
    count_ += count;
    std::size_t i = 0;
    if (held != 0) {
        std::size_t take = std::min<std::size_t>(8 - held, count);
        std::memcpy(tail_ + held, bytes, take);
        i = take;
        if (held + take < 8) return;
        std::uint64_t word;
        std::memcpy(&word, tail_, 8);
        hash_ = Step(hash_, word);
    }
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        // memcpy reads a word from any alignment. The word has the machine's byte order, so the
        // hash does too.
        std::memcpy(&word, bytes + i, 8);
        hash_ = Step(hash_, word);
    }
    std::memcpy(tail_, bytes + i, count - i);
}

std::string ContentHash::Hex() const {
    std::uint64_t last = 0;
    std::memcpy(&last, tail_, count_ % 8);
    // The length goes in because the last word is padded with zeros: without it "a" and "a"
    // followed by a zero byte would hash alike. Nothing in the object changes, so more bytes may
    // be added afterwards.
    std::uint64_t hash = (hash_ ^ last ^ count_) * Odd;
    hash ^= hash >> 29;
    hash *= Odd;
    hash ^= hash >> 32;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string HashHex(const std::uint8_t* bytes, std::size_t count) {
    ContentHash hash;
    hash.Add(bytes, count);
    return hash.Hex();
}

// "Index.HTML" becomes "~Index.HTML" and "~staging" becomes "~~staging". Since names that already
// begin with "~" get one more, "~index.html" cannot collide with a renamed "index.html".
std::string SitePart(const std::string& hostName) {
    std::string name = HostNameAsUtf8(hostName);
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "index.html" || (!name.empty() && name[0] == '~') ? "~" + name : name;
}

std::string InertFileName(const std::string& name) {
    static const char* const Active[] = {"htm",  "html", "shtml", "xhtml", "xht", "mht",  "mhtml", "svg",
                                         "svgz", "xml",  "xsl",   "xslt",  "rss", "atom", "js",    "mjs",
                                         "css",  "json", "wasm",  "pdf",   "swf", "php",  "cgi"};
    // Only the last extension decides: "LOGO.SVG" becomes "LOGO.SVG.txt", while "page.html.txt"
    // and a name without a dot stay as they are.
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return name;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* active : Active)
        if (extension == active) return name + ".txt";
    return name;
}
