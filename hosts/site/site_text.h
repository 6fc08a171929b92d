// Text for the pages of the gallery: names and SAUCE fields made readable,
// and every piece of text escaped for the place it goes in a page, so that
// no name or field of the art can become markup, script or a link elsewhere.
#pragma once

#include <cstdint>
#include <string>

// Host names are shown as HostNameAsUtf8 makes them (control codes as their
// code page 437 glyphs, so a name never carries a control character into a
// page).
#include "hosts/text/visible_name.h"

// Code page 437 bytes (a SAUCE field, a FILE_ID.DIZ) become text by the
// one conversion, Cp437AsUtf8.
#include "platform/cp437.h"

// For HTML text and for a quoted attribute value: & < > " ' as references.
std::string EscapeHtml(const std::string& text);

// One part of a URL path: every byte but the unreserved A-Z a-z 0-9 - . _ ~
// as %XX, so that "/", "?", "#", ":" and "%" stay part of the name.
std::string EscapeUrlPart(const std::string& part);

// A path of parts joined by "/", each escaped as above.
std::string EscapeUrlPath(const std::string& path);

// A JSON string literal (quotes included); < > & as \u escapes too, so the
// text can never close a script or start markup wherever it is shown.
std::string JsonString(const std::string& utf8);

// Trimmed of blanks at both ends, ASCII letters in lower case: names that
// differ only so are one artist or group.
std::string CreditKey(const std::string& utf8);
// The field names an artist or a group: it is not blank, and not a note
// in brackets, such as "(see comment block)" or "[none]".
bool NamesSomeone(const std::string& utf8);

// A 64-bit hash of the bytes (to tell changed content), as 16 hex digits.
std::string HashHex(const std::uint8_t* bytes, std::size_t count);
// The same hash of bytes that come in blocks (a file copied as it is read).
class ContentHash {
public:
    void Add(const std::uint8_t* bytes, std::size_t count);
    std::string Hex() const;

private:
    std::uint64_t hash_ = 0x9e3779b97f4a7c15ull;
    std::uint64_t count_ = 0;
    std::uint8_t tail_[8] = {};  // the bytes of a word not yet whole
};
inline std::string HashHex(const std::string& bytes) {
    return HashHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The name a part of an input path takes in the site (site_plan.h): its
// readable form (UTF-8 without control codes, as servers and browsers
// expect a path), with one "~" more in front of "index.html" (in any case)
// and of any name beginning with "~", so that no input name is ever one the
// site makes itself.
std::string SitePart(const std::string& hostName);

// The name a copy of the input's file is stored under: its own, with
// ".txt" added when its extension is one that a web server types as a
// document, a script or a style (html, svg, js, xml, ...), so that a file
// of art is never served as something the browser runs.
std::string InertFileName(const std::string& name);
