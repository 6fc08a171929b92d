/*
 * Draws the pictures of one entry in a worker process and writes them into the entry's folder.
 * MakeSitePictures picks the maker by the kind's group; each maker draws and encodes everything
 * first and hands the finished PNGs to WritePictures, so a failure to draw leaves no files behind.
 * What a page must know beyond the pictures, an image's size or the notes on a piece, travels back
 * as text in the answer's detail. Text art uses renderers that stay in the process from job to
 * job.
 */
#include "hosts/site/site_pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hosts/kinds/image_picture.h"
#include "hosts/kinds/text_mode_picture.h"
#include "hosts/piece/piece_renderer.h"
#include "hosts/render/picture_renderer.h"
#include "hosts/render/stop_signals.h"
#include "hosts/site/site_files.h"
#include "hosts/site/site_manifest.h"
#include "hosts/site/site_pages.h"
#include "hosts/site/site_records.h"
#include "platform/draw_record.h"

namespace {

// The program's normal view holds 200 rows of cells: 50 on each of its four pages.
constexpr int ViewRows = 200;

RenderAnswer Failed(const std::string& reason) { return AnswerOf(RenderAnswer::Status::Failed, reason); }

// A descriptor closed when it goes.
struct OpenFile {
    // Takes the descriptor over, and may be given the -1 of a failed open.
    explicit OpenFile(int opened) : fd(opened) {}
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same number twice, perhaps after it had been given to another file.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

// What a worker keeps from one job to the next: the renderers and the
// room of the draw record.
struct Workshop {
    PictureRenderer pictures;
    PieceRenderer pieces;
    // Filled anew by each small view, so a draw record that points into it is good only until the
    // next one.
    std::vector<std::uint8_t> room = std::vector<std::uint8_t>(DrawRecordRoom);
};

// Made at the first text art job and never deleted, so its destructors do not run when the process
// ends.
Workshop& TheWorkshop() {
    static Workshop* workshop = new Workshop;  // one a worker process, for all its jobs
    return *workshop;
}

// Writes the pictures into the job's folder; the failure's reason, or "".
std::string WritePictures(
    const SitePictureJob& job, int outDirFd,
    const std::vector<std::pair<const char*, const std::vector<std::uint8_t>*>>& files) {
    FolderCache folders(outDirFd);
    int folder = folders.Open(job.folder, true);
    if (folder < 0) return "cannot make the folder " + job.folder + ": " + std::strerror(errno);
    // Asked once, before the first file: a stopped worker ends here at once, without an answer and
    // without running destructors.
    if (StopSignal() != 0) _exit(0);
    for (const auto& [name, bytes] : files) {
        // The first failure ends the writing; pictures already written stay where they are.
        int error = WriteNewFile(folder, name, bytes->data(), bytes->size());
        if (error != 0) return std::string("cannot write ") + name + ": " + std::strerror(error);
    }
    return "";
}

// Both views are cropped. Only the small one names a mode, and a null record means that no drawing
// is recorded.
PictureOptions ViewOptions(bool small, DrawRecord* record) {
    PictureOptions options;
    options.crop = true;
    options.hasMode = small;
    options.mode = small ? "small" : "";
    options.drawRecord = record;
    return options;
}

// The notes are separate bits, so a piece can have several. One of 200 rows fits the view; one of
// 201 gets the first note.
std::uint8_t NotesOf(const WholePiece& piece) {
    std::uint8_t notes = 0;
    if (piece.grid.rows > ViewRows) notes |= PieceTallerThanTheView;
    if (piece.parts > 1) notes |= PieceCutIntoParts;
    if (piece.lineFeedsMadeLineEnds) notes |= PieceLineFeeds;
    if (piece.wideColumns != 0) notes |= PieceWiderThanShown;
    return notes;
}

// The program's small view (kept for the thumbnail, its draw record for the
// piece), the whole piece, and the program's normal view.
RenderAnswer MakeTextArtPictures(const SitePictureJob& job, const std::string& bytes, int outDirFd) {
    Workshop& shop = TheWorkshop();
    // The program reads the file this descriptor holds, however long its
    // path (a command line holds 127 bytes).
    OpenFile art(open(job.art.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (art.fd < 0) return Failed(std::string("cannot be read: ") + std::strerror(errno));
    // This name holds only while art is open, so art must outlive both calls of Render below.
    std::string programName = "/proc/self/fd/" + std::to_string(art.fd);
    DrawRecord record{shop.room.data(), shop.room.size(), 0, 0};
    PictureOptions small = ViewOptions(true, &record);
    const RenderedFile& smallView = shop.pictures.Render(programName, small);
    std::string reason = NoPictureReason(smallView, shop.pictures);
    if (!reason.empty()) return Failed(reason);
    // Copied, because the same renderer draws the normal view before the thumbnail is written.
    std::vector<std::uint8_t> thumbnail = smallView.png;
    WholePiece fromView;
    // The piece is built from the small view's draw record where that suffices, and drawn from the
    // bytes only otherwise. fromView is declared outside the expression so that the reference
    // stays good to the end.
    const WholePiece& piece =
        PieceOfSmallView(bytes, record, fromView) ? fromView : shop.pieces.Render(bytes);
    WholePicture whole = PictureOfPiece(piece);
    if (whole.picture.png.empty()) return Failed("its whole picture could not be encoded");
    // The piece's own thumbnail, when it has one, takes the place of the small view.
    if (!whole.thumbnail.png.empty()) thumbnail = whole.thumbnail.png;
    PictureDetail detail;
    detail.pieceNotes = NotesOf(piece);
    PictureOptions normal = ViewOptions(false, nullptr);
    const RenderedFile& view = shop.pictures.Render(programName, normal);
    reason = NoPictureReason(view, shop.pictures);
    if (!reason.empty()) return Failed(reason);
    reason = WritePictures(
        job, outDirFd,
        {{ThumbnailName, &thumbnail}, {PictureName, &view.png}, {PieceName, &whole.picture.png}});
    if (!reason.empty()) return Failed(reason);
    RenderAnswer answer = AnswerOf(RenderAnswer::Status::Rendered, "");
    answer.detail = EncodePictureDetail(detail);
    return answer;
}

// The format comes from the kind, not from the bytes, so the caller must have found one for it.
RenderAnswer MakeTextModePictures(const SitePictureJob& job, const std::string& bytes, TextModeFormat format,
                                  int outDirFd) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    TextModePicture picture = DrawTextModePicture(data, bytes.size(), format);
    if (!picture.reason.empty()) return Failed(picture.reason);
    // Only the box's width is given, as the thumbnail shows the picture's top and not the whole of
    // it made smaller.
    Thumbnail thumbnail = MakeTopThumbnail(picture.png.data(), picture.png.size(), GalleryThumbnailBox.width);
    if (!thumbnail.reason.empty()) return Failed("its thumbnail: " + thumbnail.reason);
    std::string reason =
        WritePictures(job, outDirFd, {{ThumbnailName, &thumbnail.png}, {PictureName, &picture.png}});
    return reason.empty() ? AnswerOf(RenderAnswer::Status::Rendered, "") : Failed(reason);
}

RenderAnswer MakeImagePictures(const SitePictureJob& job, const std::string& bytes, int outDirFd) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Read before any drawing, both to refuse a bad header early and because the page needs the
    // image's own size, which the thumbnail no longer tells.
    ImageHeader header = ReadImageHeader(data, bytes.size());
    if (!header.reason.empty()) return Failed(header.reason);
    Thumbnail thumbnail = MakeThumbnail(data, bytes.size(), GalleryThumbnailBox);
    if (!thumbnail.reason.empty()) return Failed(thumbnail.reason);
    std::string reason;
    if (job.kind == EntryKind::Pcx) {
        // The whole image: a thumbnail never enlarges, so one the image's size is the image.
        PixelBox whole{std::min(header.width, ThumbnailMostSide), std::min(header.height, ThumbnailMostSide)};
        // The box is the image's size, each side held to ThumbnailMostSide; a larger image is
        // therefore made smaller here.
        Thumbnail picture = MakeThumbnail(data, bytes.size(), whole);
        if (!picture.reason.empty()) return Failed(picture.reason);
        reason = WritePictures(job, outDirFd, {{ThumbnailName, &thumbnail.png}, {PictureName, &picture.png}});
    } else {
        reason = WritePictures(job, outDirFd, {{ThumbnailName, &thumbnail.png}});
    }
    if (!reason.empty()) return Failed(reason);
    PictureDetail detail;
    // The size from the header, even where the PNG of a PCX had to be made smaller.
    detail.imageWidth = header.width;
    detail.imageHeight = header.height;
    RenderAnswer answer = AnswerOf(RenderAnswer::Status::Rendered, "");
    answer.detail = EncodePictureDetail(detail);
    return answer;
}

}  // namespace

// DecodePictureDetail reads these three numbers in this order, so the two must change together. An
// image of 640 x 480 without notes gives "640 480 0".
std::string EncodePictureDetail(const PictureDetail& detail) {
    return std::to_string(detail.imageWidth) + " " + std::to_string(detail.imageHeight) + " " +
           std::to_string(detail.pieceNotes);
}

PictureDetail DecodePictureDetail(const std::string& text) {
    PictureDetail detail;
    // %u needs a whole unsigned to write to, so the notes are narrowed to their byte afterwards.
    unsigned notes = 0;
    // An empty text leaves the defaults. The notes are taken only when all three numbers were
    // read.
    if (std::sscanf(text.c_str(), "%d %d %u", &detail.imageWidth, &detail.imageHeight, &notes) == 3)
        detail.pieceNotes = static_cast<std::uint8_t>(notes);
    return detail;
}

// For callers that have only the file: reads it whole, with MostArtBytes as the limit, and goes on
// as if the bytes had been given.
RenderAnswer MakeSitePictures(const SitePictureJob& job, int outDirFd) {
    std::string bytes;
    int error = ReadWholeFile(AT_FDCWD, job.art, bytes, MostArtBytes);
    if (error != 0) return Failed(std::string("cannot be read: ") + std::strerror(error));
    return MakeSitePictures(job, bytes, outDirFd);
}

// Text art opens job.art again for the program to read, so even with the bytes at hand that path
// must name a readable file with the same content.
RenderAnswer MakeSitePictures(const SitePictureJob& job, const std::string& bytes, int outDirFd) {
    switch (EntryGroupOf(job.kind)) {
        case EntryGroup::TextArt:
            return MakeTextArtPictures(job, bytes, outDirFd);
        case EntryGroup::TextMode:
            return MakeTextModePictures(job, bytes, *TextModeFormatOf(job.kind), outDirFd);
        case EntryGroup::Image:
            return MakeImagePictures(job, bytes, outDirFd);
        default:
            // A kind without pictures is no failure: nothing is written, in keeping with the empty
            // list of PictureNamesOf.
            return AnswerOf(RenderAnswer::Status::Rendered, "");
    }
}
