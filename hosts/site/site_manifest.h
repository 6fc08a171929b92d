// The record a site keeps of what it was made from (OUTDIR/manifest.tsv):
// each input file with its identity and content hash, each pack with the
// steps of its tree that planning it needs, each picture with what its
// pages show, and each file the site wrote with the hash of what was
// written. A second run reads no unchanged pack, renders only what changed
// and removes only files that this record says it wrote.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/site/site_plan.h"

inline constexpr const char* ManifestName = "manifest.tsv";

struct SourceRecord {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::string hash;  // of the whole file's bytes
    bool pack = false;
    bool operator==(const SourceRecord&) const = default;
};
// A file's identity as its status gives it (no hash).
SourceRecord IdentityOf(const struct stat& info);

// What the whole picture of a piece of text art reads otherwise than the
// program's own view, one bit each.
enum PieceNote : std::uint8_t {
    PieceTallerThanTheView = 1,  // the program's view holds fewer rows than the piece has
    PieceCutIntoParts = 2,       // longer than the program's buffer: walked in parts
    PieceLineFeeds = 4,          // lone line feeds read as line ends
    PieceWiderThanShown = 8,     // the SAUCE width is above 80: wrapped at 80
};

struct PictureRecord {
    std::string source;
    std::string entry;
    std::string hash;  // of the art's bytes
    // UTF-8, from the SAUCE record (empty when it has none); a tracker
    // module's title from its header when it has none.
    std::string title;
    std::string author;
    std::string group;
    std::string date;
    std::string text;  // a FILE_ID.DIZ's text, as UTF-8
    // The thumbnail; the picture: the program's view of text art, the
    // picture of a text-mode format, the image itself (its pixel size).
    int smallWidth = 0;
    int smallHeight = 0;
    int normalWidth = 0;
    int normalHeight = 0;
    std::string problem;     // why there are no pictures
    std::uint8_t kind = 0;   // EntryKind (hosts/kinds/entry_kind.h)
    std::uint64_t size = 0;  // of the art's bytes
    int pieceWidth = 0;      // the whole piece of text art (none: 0)
    int pieceHeight = 0;
    std::uint8_t pieceNotes = 0;  // PieceNote bits
    // The rest of the SAUCE record (UTF-8), when it has one.
    bool sauce = false;
    std::uint8_t sauceDataType = 0;
    std::uint8_t sauceFileType = 0;
    int sauceColumns = 0;  // TInfo1; a BIN's width
    int sauceRows = 0;     // TInfo2
    std::uint8_t sauceFlags = 0;
    std::string sauceFont;
    std::string sauceComments;  // the comment lines, each ended by a line break
    // The same record shows the same on every page.
    bool operator==(const PictureRecord&) const = default;
};

struct Manifest {
    std::string version;  // of the tool that made the site
    // A digest of the site's plan (its folders, packs and pictures, as
    // names and places): with it and every picture's record the same, every
    // page is the same.
    std::string plan;
    std::unordered_map<std::string, SourceRecord> sources;  // by host path
    std::unordered_map<std::string, std::vector<PackPlanStep>>
        packSteps;                                            // by the pack's host path, in walk order
    std::unordered_map<std::string, PictureRecord> pictures;  // by the picture's folder below art/
    std::unordered_map<std::string, std::string> files;       // every file written, below OUTDIR: its hash
    bool operator==(const Manifest&) const = default;
};

std::string FormatManifest(const Manifest& manifest);
// False when text is not a whole manifest (then manifest is left empty).
bool ParseManifest(const std::string& text, Manifest& manifest);
