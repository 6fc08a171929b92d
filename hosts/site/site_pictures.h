// The pictures each kind of entry gets in the gallery, in its picture's
// folder, made by the batch's workers (BatchOptions::makeJob) from the art's
// bytes:
//   text art           ~small.png, its thumbnail: the program's small view
//                      cropped, or for a piece that is text its whole
//                      picture at a quarter; ~normal.png, the program's own
//                      view (the normal view cropped); ~piece.png, the whole
//                      piece at text-mode size (hosts/piece)
//   a text-mode format ~normal.png, its picture as libansilove draws it;
//                      ~small.png, its thumbnail
//   an image           ~small.png, its thumbnail (the image is its own
//                      picture; a PCX's, which browsers do not show, is
//                      ~normal.png)
//   the rest           none
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/kinds/entry_kind.h"
#include "hosts/render/worker_messages.h"
#include "hosts/site/site_pages.h"

struct SitePictureJob {
    std::string art;     // the art's bytes: its copy in the staging folder, or a loose file where it is
    std::string folder;  // its pictures' folder below the output folder
    EntryKind kind = EntryKind::Text;
};

// What a picture's page needs that no PNG's header says.
struct PictureDetail {
    int imageWidth = 0;  // an image's own pixel size
    int imageHeight = 0;
    std::uint8_t pieceNotes = 0;  // PieceNote bits (site_manifest.h)
};
std::string EncodePictureDetail(const PictureDetail& detail);
PictureDetail DecodePictureDetail(const std::string& text);

// Makes the job's pictures in its folder below the folder open as outDirFd
// (a worker's work); the answer's detail is its PictureDetail.
RenderAnswer MakeSitePictures(const SitePictureJob& job, int outDirFd);
// The same with the art's bytes in hand (job.art is still what the program
// opens).
RenderAnswer MakeSitePictures(const SitePictureJob& job, const std::string& bytes, int outDirFd);
