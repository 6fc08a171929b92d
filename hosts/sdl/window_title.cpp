#include "hosts/sdl/window_title.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/cp437.h"

namespace {

constexpr int SauceSize = 128;
constexpr int TitleOffset = 7;
constexpr int TitleSize = 35;
constexpr int AuthorOffset = 42;
constexpr int AuthorSize = 20;

void AppendCp437(std::string& out, std::uint8_t ch) {
    char utf8[4];
    int n = EncodeUtf8(Cp437ToUnicode[ch], utf8);
    out.append(utf8, static_cast<std::size_t>(n));
}

// Code page 437 text padded with spaces (or NULs) as UTF-8; a NUL inside
// is a space.
std::string PaddedField(const std::uint8_t* bytes, int size) {
    int length = size;
    while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == 0)) --length;
    std::string out;
    for (int i = 0; i < length; ++i) {
        if (bytes[i] == 0)
            out += ' ';
        else
            AppendCp437(out, bytes[i]);
    }
    return out;
}

// Bytes that are UTF-8 pass as they are, any other byte is code page 437.
std::string NameAsUtf8(const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    int count = static_cast<int>(name.size());
    std::string out;
    for (int i = 0; i < count;) {
        char32_t character = 0;
        i += DecodeHostCharacter(bytes + i, count - i, character);
        char utf8[4];
        out.append(utf8, static_cast<std::size_t>(EncodeUtf8(character, utf8)));
    }
    return out;
}

}  // namespace

SauceRecord ReadSauce(int folder, const std::string& name) {
    SauceRecord sauce;
    // Non-blocking, so that a FIFO put in the file's place cannot hold the window up.
    int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return sauce;
    struct stat info;
    std::uint8_t record[SauceSize];
    bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= SauceSize &&
                pread(fd, record, SauceSize, info.st_size - SauceSize) == SauceSize;
    close(fd);
    if (!read || std::string(reinterpret_cast<const char*>(record), 7) != "SAUCE00") return sauce;
    sauce.present = true;
    sauce.title = PaddedField(record + TitleOffset, TitleSize);
    sauce.author = PaddedField(record + AuthorOffset, AuthorSize);
    return sauce;
}

std::string WindowTitle(const std::string* fileName, const SauceRecord& sauce) {
    std::string title = "TESSARIN";
    if (fileName == nullptr) return title;
    std::size_t slash = fileName->find_last_of('/');
    std::string name = slash == std::string::npos ? *fileName : fileName->substr(slash + 1);
    title += " \u2014 " + NameAsUtf8(name.empty() ? *fileName : name);
    if (!sauce.title.empty() || !sauce.author.empty()) {
        title += " \u2014 ";
        title += sauce.title;
        if (!sauce.author.empty()) title += (sauce.title.empty() ? "by " : " by ") + sauce.author;
    }
    return title;
}
