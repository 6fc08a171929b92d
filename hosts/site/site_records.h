// What a picture's record says of its art (site_manifest.h's PictureRecord):
// the hash of its bytes, its SAUCE fields and a FILE_ID.DIZ's text, and the
// sizes of the pictures made of it, read from their PNG headers.
#pragma once

#include <string>

#include "hosts/site/site_manifest.h"
#include "hosts/site/site_plan.h"

// Fills the record's hash, SAUCE fields and DIZ text from the art's bytes
// (or, for the SAUCE fields only, the file's last bytes).
void ReadRecordOf(const std::string& bytes, const SitePicture& picture, PictureRecord& record);

// The width and height a PNG's header gives; false when it is none.
bool PictureSize(int folderFd, const std::string& name, int& width, int& height);
