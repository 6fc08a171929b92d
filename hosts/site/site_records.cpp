#include "hosts/site/site_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "hosts/site/site_pages.h"
#include "platform/sauce.h"

namespace {

// "19960514" as "1996-05-14"; anything else as it is.
std::string ShownDate(const std::string& date) {
    bool digits = date.size() == 8 &&
                  std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) : date;
}

}  // namespace

void ReadRecordOf(const std::string& bytes, const SitePicture& picture, PictureRecord& record) {
    record.hash = HashHex(bytes);
    record.title = record.author = record.group = record.date = record.text = "";
    SauceRecord sauce = ReadSauceTail(bytes);
    if (sauce.present) {
        record.title = Cp437AsUtf8(sauce.title);
        record.author = Cp437AsUtf8(sauce.author);
        record.group = Cp437AsUtf8(sauce.group);
        record.date = ShownDate(Cp437AsUtf8(sauce.date));
    }
    if (IsDiz(picture)) record.text = DizText(bytes);
}

bool PictureSize(int folderFd, const std::string& name, int& width, int& height) {
    int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[24];
    bool read = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    close(fd);
    if (!read || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    auto number = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    width = number(16);
    height = number(20);
    return width > 0 && height > 0;
}
