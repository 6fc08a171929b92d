// What the gallery's page makers share: the plan and its records, the
// credits, where each page is, links between pages, the frame every page
// has, and the pieces several pages show (an image, a thumbnail, the SAUCE
// fields, the breadcrumbs).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/kinds/entry_kind.h"
#include "hosts/site/site_manifest.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_plan.h"

inline constexpr const char* SiteTitle = "Art archive";
inline constexpr int ThumbnailSide = 160;  // CSS pixels of a thumbnail

// The artists or the groups: who the SAUCE records credit.
struct Credits {
    std::string heading;  // "Artists", "Groups"
    std::string folder;   // below OUTDIR
    std::string field;    // "author", "group": what the SAUCE record calls it
    // By key: the name as first met, and the pictures credited.
    std::map<std::string, std::pair<std::string, std::vector<std::size_t>>> byKey;
};

struct SitePageContext {
    const SitePlan& plan;
    const std::vector<PictureRecord>& records;
    bool withViewer;
    Credits artists;
    Credits groups;
    std::vector<SitePage> pages;
};

// The page of a folder or pack: its first page is index.html, the next ones
// ~page2.html, ~page3.html, ...
std::string ContainerPage(const SiteContainer& container, std::size_t page);
std::string PicturePage(const SitePicture& picture);
// From the page at from (below OUTDIR) to the file at to (below OUTDIR), as
// a relative URL; as an attribute's value.
std::string Link(const std::string& from, const std::string& to);
std::string Attribute(const std::string& from, const std::string& to);
// A host name as HTML text.
std::string Shown(const std::string& hostBytes);

// Adds the page at path: its frame (head, policy, site navigation and
// breadcrumbs) around body.
void AddPage(SitePageContext& context, const std::string& path, const std::string& title,
             const std::string& crumbs, const std::string& body, const std::string& script = "");
// Links to the folders and packs above container (itself as text, or last).
std::string Crumbs(const SitePageContext& context, const std::string& from, std::size_t container,
                   const std::string& last);

// The kind of entry a picture is, from its record.
EntryKind KindOf(const PictureRecord& record);
// The browser plays it (<audio>): MP3, Ogg, WAV, FLAC.
bool BrowserPlays(EntryKind kind);

std::string AltText(const SitePageContext& context, std::size_t picture);
// An <img> at its size in CSS pixels; of class "image" when it is a
// photograph or drawing that scales smoothly rather than by whole pixels.
std::string Image(const std::string& from, const std::string& file, int width, int height,
                  const std::string& alt, const std::string& cls = "");
// The thumbnail at its size on the page: text art's twice a small view's
// pixels (a piece of text's at its own), a text-mode picture's top at half
// its pixels, an image within 160 x 160.
std::string Thumbnail(const SitePageContext& context, const std::string& from, std::size_t picture);
// "XBin picture · 12,600 bytes".
std::string KindLine(const PictureRecord& record);
// Title, author, group and date as a description list, the credits linked.
std::string SauceFields(const SitePageContext& context, std::size_t picture, const std::string& from);
// The whole SAUCE record and the file's size: all the above, the comment
// lines, the data and file type, the width and height, the font, the iCE
// colours.
std::string SauceRecordFields(const SitePageContext& context, std::size_t picture, const std::string& from);
std::string CreditPage(const Credits& credits, const std::string& name);
// A player of an entry the browser plays; "" for any other.
std::string Player(const SitePageContext& context, const std::string& from, std::size_t picture);

// The pages of each part of the site.
void AddContainerPages(SitePageContext& context, std::size_t container);
void AddPicturePage(SitePageContext& context, std::size_t picture);
void CollectCredits(SitePageContext& context);
// The page of one name credited (by the name as first met), and the index of all.
void AddCreditPage(SitePageContext& context, const Credits& credits, const std::string& name,
                   const std::vector<std::size_t>& pictures);
void AddCreditIndex(SitePageContext& context, const Credits& credits);
void AddSearchPages(SitePageContext& context);
// A picture's card in a grid of pictures.
std::string PictureCard(const SitePageContext& context, const std::string& from, std::size_t picture);
