// What a picture's record says of its art (site_manifest.h's PictureRecord):
// the hash of its bytes, what kind of entry it is (hosts/kinds), its size,
// its SAUCE record (or a tracker module's title) and a FILE_ID.DIZ's text;
// and the sizes of the pictures made of it, read from their PNG headers.
// Also the whole bytes of a pack's entry, as its record and copy take them.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/render/pack_tree_walk.h"
#include "hosts/site/site_manifest.h"
#include "hosts/site/site_pictures.h"
#include "hosts/site/site_plan.h"

// The most of an entry's or a loose file's bytes a copy takes.
inline constexpr std::size_t MostArtBytes = 64u << 20;

// Fills the record from the art's whole bytes.
void ReadRecordOf(const std::string& bytes, const SitePicture& picture, PictureRecord& record);
// The same from the file's first bytes (at most EntryKindSampleRoom), its
// last ones (at most SauceTailRoom) and its size, for a file read whole
// only later: no hash and no DIZ text.
void ReadRecordOf(const std::string& head, const std::string& tail, std::uint64_t size,
                  const SitePicture& picture, PictureRecord& record);

// The width and height a PNG's header gives; false when it is none.
bool PictureSize(int folderFd, const std::string& name, int& width, int& height);

// The pictures made of the art (its kind's, in its folder open as
// folderFd; made and reason as its worker told) into the record: their
// sizes, and what the worker's detail adds. False when any is missing: then
// none of them stays (they are removed) and the record says why.
// What the manifest records a picture made of the art as holding: the
// art's hash and the picture's name.
inline std::string PictureFileHash(const std::string& artHash, const std::string& name) {
    return artHash + "-" + name.substr(1, name.size() - 5);  // "~small.png": "small"
}
bool TakePictures(int folderFd, bool made, const std::string& reason, const PictureDetail& detail,
                  PictureRecord& record);

// The whole entry of a walk's last Entry step into art: its head, and what
// follows, read on past the bytes the program reads (so that its download
// and its SAUCE record stay whole), at most MostArtBytes. False when the
// entry cannot be decoded.
bool ReadWholeEntry(PackTreeWalk& walk, const PackStep& step, std::string& art);
