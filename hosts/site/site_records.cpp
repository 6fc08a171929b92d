/*
 * Fills a picture's record from the art's bytes and from the PNGs made of it. Both forms of
 * ReadRecordOf read the SAUCE record first, copy it with TakeSauce and then let TakeKind settle
 * kind, size and title. TakePictures comes after them, since it looks up the picture names by the
 * kind stored in the record.
 */
#include "hosts/site/site_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "hosts/kinds/entry_kind.h"
#include "hosts/site/site_pages.h"
#include "platform/sauce.h"

namespace {

// "19960514" as "1996-05-14"; anything else as it is.
std::string ShownDate(const std::string& date) {
    // Checks length and digits only, not the calendar: "19961399" comes out as "1996-13-99".
    bool digits = date.size() == 8 &&
                  std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) : date;
}

void TakeSauce(const SauceRecord& sauce, PictureRecord& record) {
    // Cleared first, so that a reused record keeps no text of earlier art when the function
    // returns early. TakeKind also relies on the empty title.
    record.title = record.author = record.group = record.date = record.sauceFont = record.sauceComments = "";
    record.sauce = sauce.present;
    record.sauceDataType = sauce.dataType;
    record.sauceFileType = sauce.fileType;
    // A BIN's width is in its file type.
    record.sauceColumns = SauceColumns(sauce) != 0 ? SauceColumns(sauce) : sauce.info[0];
    record.sauceRows = sauce.info[1];
    record.sauceFlags = sauce.flags;
    if (!sauce.present) return;
    record.title = Cp437AsUtf8(sauce.title);
    record.author = Cp437AsUtf8(sauce.author);
    record.group = Cp437AsUtf8(sauce.group);
    record.date = ShownDate(Cp437AsUtf8(sauce.date));
    record.sauceFont = Cp437AsUtf8(sauce.fontName);
    for (const std::string& line : sauce.comments) record.sauceComments += Cp437AsUtf8(line) + "\n";
}

std::string NameOf(const SitePicture& picture) {
    return picture.entry.empty() ? picture.fileName : picture.entry;
}

// The kind from the first bytes; a tracker module without a SAUCE title is
// titled as its header says.
void TakeKind(const std::string& head, std::uint64_t size, const SauceRecord& sauce,
              const SitePicture& picture, PictureRecord& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    // Capped so that the form given the whole bytes judges by the same first bytes as the form
    // given only the head.
    std::size_t count = std::min(head.size(), EntryKindSampleRoom);
    EntryKind kind = DecideEntryKind(bytes, count, size, sauce, NameOf(picture));
    record.kind = static_cast<std::uint8_t>(kind);
    record.size = size;
    if (record.title.empty()) record.title = Cp437AsUtf8(ModuleTitle(bytes, count, kind));
}

}  // namespace

void ReadRecordOf(const std::string& bytes, const SitePicture& picture, PictureRecord& record) {
    record.hash = HashHex(bytes);
    record.text = "";
    SauceRecord sauce = ReadSauceTail(bytes);
    TakeSauce(sauce, record);
    TakeKind(bytes, bytes.size(), sauce, picture, record);
    if (IsDiz(picture)) record.text = DizText(bytes);
}

void ReadRecordOf(const std::string& head, const std::string& tail, std::uint64_t size,
                  const SitePicture& picture, PictureRecord& record) {
    record.hash = record.text = "";
    SauceRecord sauce = ReadSauceTail(tail);
    TakeSauce(sauce, record);
    TakeKind(head, size, sauce, picture, record);
}

// Reads just the first 24 bytes. A symbolic link under the name is not followed, and a shorter
// file counts as no PNG.
bool PictureSize(int folderFd, const std::string& name, int& width, int& height) {
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[24];
    bool read = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    close(fd);
    if (!read || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    // PNG numbers are big-endian: 00 00 02 80 gives 640. Width is at byte 16 and height at 20,
    // after the signature and the first chunk's length and type.
    auto number = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    width = number(16);
    height = number(20);
    return width > 0 && height > 0;
}

bool TakePictures(int folderFd, bool made, const std::string& reason, const PictureDetail& detail,
                  PictureRecord& record) {
    std::vector<std::string> names = PictureNamesOf(static_cast<EntryKind>(record.kind));
    // Matched to names by position, so PictureNamesOf must give small, normal, piece in this order
    // and no more than three.
    int* sizes[][2] = {{&record.smallWidth, &record.smallHeight},
                       {&record.normalWidth, &record.normalHeight},
                       {&record.pieceWidth, &record.pieceHeight}};
    bool read = made && folderFd >= 0;
    for (std::size_t i = 0; i < names.size() && read; ++i)
        read = PictureSize(folderFd, names[i], *sizes[i][0], *sizes[i][1]);
    if (!read) {
        for (const std::string& name : names)
            if (folderFd >= 0) unlinkat(folderFd, name.c_str(), 0);
        for (auto& size : sizes) *size[0] = *size[1] = 0;
        record.problem = reason.empty() ? "the program could not show it" : reason;
        return false;
    }
    // An image is its own picture, so its pixel size replaces one read from a ~normal.png.
    if (detail.imageWidth > 0) {
        record.normalWidth = detail.imageWidth;
        record.normalHeight = detail.imageHeight;
    }
    record.pieceNotes = detail.pieceNotes;
    return true;
}

bool ReadWholeEntry(PackTreeWalk& walk, const PackStep& step, std::string& art) {
    art = step.head;
    bool fault = step.faultAfter;
    std::uint8_t block[65536];
    // A head of exactly EntryBytesRead bytes may have been cut at that limit, so only then is more
    // asked for; n starts at 1 just to enter the loop. Reading ends at the entry's end, at a
    // fault, or once 64 MiB are held, which still returns true. The walk must still be at this
    // step's entry.
    for (long n = art.size() == EntryBytesRead && !fault ? 1 : 0; n > 0 && art.size() < MostArtBytes;) {
        n = walk.ReadMore(block, sizeof block);
        fault = n < 0;
        if (n > 0) art.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
    }
    return !fault;
}
