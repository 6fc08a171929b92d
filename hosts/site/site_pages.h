// The pages of the gallery, made from the plan and what each picture's
// record holds: the front page and a page per folder and pack (paged, at
// most PicturesPerPage pictures a page), a page per picture, the artists'
// and groups' indexes and pages, the search page and its index. Every link
// is relative; every page carries a Content-Security-Policy that allows
// nothing but the site's own files, and no inline script.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/kinds/entry_kind.h"
#include "hosts/site/site_manifest.h"
#include "hosts/site/site_plan.h"

inline constexpr std::size_t PicturesPerPage = 200;
inline constexpr const char* SearchIndexName = "search-index.json";

// In an entry's folder below art/: its pictures (the thumbnail, the
// picture, the whole piece of text art) and the entry's copy, ~art (no
// extension, so that no server serves it as a page; its download link
// gives it its own name).
inline constexpr const char* ThumbnailName = "~small.png";
inline constexpr const char* PictureName = "~normal.png";
inline constexpr const char* PieceName = "~piece.png";
// The pictures a kind of entry gets in its folder (site_pictures.h says
// what each is).
std::vector<std::string> PictureNamesOf(EntryKind kind);
inline bool KindHasPictures(EntryKind kind) { return !PictureNamesOf(kind).empty(); }
std::string ArtCopyPath(const std::string& picturePath);  // below OUTDIR
inline std::string ArtCopyPath(const SitePicture& picture) { return ArtCopyPath(picture.path); }
// A pack's own file, as downloaded, below OUTDIR.
std::string PackCopyPath(const std::string& packPath, const std::string& packName);
inline std::string PackCopyPath(const SiteContainer& pack) { return PackCopyPath(pack.path, pack.name); }

// The plan's containers and pictures in the order of its tree: a container,
// its pictures, then each of its containers in turn. The same inputs give
// the same order, whichever packs were walked first.
struct TreeOrder {
    std::vector<std::size_t> containers;
    std::vector<std::size_t> pictures;
};
TreeOrder TreeOrderOf(const SitePlan& plan);

struct SitePage {
    std::string path;  // below OUTDIR
    std::string html;
};

// records: one for each of plan.pictures, in its order. withViewer: the
// viewer is in the site, so picture pages link to it.
std::vector<SitePage> MakeSitePages(const SitePlan& plan, const std::vector<PictureRecord>& records,
                                    bool withViewer);

// The text of a FILE_ID.DIZ, its pack's description: its characters as
// UTF-8, line by line, escape sequences and the SAUCE record left out, and
// blanks at the ends of its lines and blank lines at its ends.
std::string DizText(const std::string& bytes);

bool IsDiz(const SitePicture& picture);
