// What a picture's record says of its art (site_manifest.h's PictureRecord):
// the hash of its bytes, what kind of entry it is (hosts/kinds), its size,
// its SAUCE record (or a tracker module's title) and a FILE_ID.DIZ's text;
// and the sizes of the pictures made of it, read from their PNG headers.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/site/site_manifest.h"
#include "hosts/site/site_plan.h"

// Fills the record from the art's whole bytes.
void ReadRecordOf(const std::string& bytes, const SitePicture& picture, PictureRecord& record);
// The same from the file's first bytes (at most EntryKindSampleRoom), its
// last ones (at most SauceTailRoom) and its size, for a file read whole
// only later: no hash and no DIZ text.
void ReadRecordOf(const std::string& head, const std::string& tail, std::uint64_t size,
                  const SitePicture& picture, PictureRecord& record);

// The width and height a PNG's header gives; false when it is none.
bool PictureSize(int folderFd, const std::string& name, int& width, int& height);
