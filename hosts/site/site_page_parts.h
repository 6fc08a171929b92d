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

#include "hosts/site/site_manifest.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_plan.h"

inline constexpr const char* SiteTitle = "Art archive";
inline constexpr int ThumbnailScale = 2;
inline constexpr int PictureScale = 2;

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

std::string AltText(const SitePageContext& context, std::size_t picture);
std::string Image(const std::string& from, const std::string& file, int width, int height, int scale,
                  const std::string& alt);
std::string Thumbnail(const SitePageContext& context, const std::string& from, std::size_t picture);
// Title, author, group and date as a description list, the credits linked.
std::string SauceFields(const SitePageContext& context, std::size_t picture, const std::string& from);
std::string CreditPage(const Credits& credits, const std::string& name);

// The pages of each part of the site.
void AddContainerPages(SitePageContext& context, std::size_t container);
void AddPicturePage(SitePageContext& context, std::size_t picture);
void CollectCredits(SitePageContext& context);
void AddCreditPages(SitePageContext& context, const Credits& credits);
void AddSearchPages(SitePageContext& context);
// A picture's card in a grid of pictures.
std::string PictureCard(const SitePageContext& context, const std::string& from, std::size_t picture);
