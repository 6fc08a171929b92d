#include "hosts/render/entry_content.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hosts/kinds/text_mode_picture.h"
#include "hosts/render/stop_signals.h"
#include "platform/sauce.h"

namespace {

std::string LastBytes(const std::string& bytes, std::size_t count) {
    return bytes.substr(bytes.size() - std::min(bytes.size(), count));
}

// Reads on until content holds at least until bytes, or to the entry's
// end, a fault or a stop signal; a block that would take it past
// TextModeFileRoom is not kept, and cuts it.
void ReadUntil(EntryContent& content, std::size_t until, bool& ended, const ReadMore& more) {
    std::uint8_t block[65536];
    while (!ended && !content.fault && !content.cut && content.bytes.size() < until) {
        long n = StopSignal() != 0 ? -1 : more(block, sizeof block);
        ended = n == 0;
        content.fault = n < 0;
        if (n <= 0) continue;
        std::size_t count = static_cast<std::size_t>(n);
        content.cut = content.bytes.size() + count > TextModeFileRoom;
        if (!content.cut) content.bytes.append(reinterpret_cast<const char*>(block), count);
    }
}

// Whether the first bytes settle a kind that needs no more of the entry.
bool StartSettles(const EntryContent& content) {
    EntryKind kind = EntryKind::Text;
    return KindSettledByStart(reinterpret_cast<const std::uint8_t*>(content.bytes.data()),
                              content.bytes.size(), kind) &&
           EntryGroupOf(kind) != EntryGroup::TextMode;
}

// count bytes at offset into out; false with errno at a read error. A file
// that ends sooner gives fewer.
bool ReadAt(int fd, std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t held = 0;
    while (held < count) {
        ssize_t n = pread(fd, out.data() + held, count - held, static_cast<off_t>(offset + held));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        held += static_cast<std::size_t>(n);
    }
    out.resize(held);
    return true;
}

}  // namespace

EntryContent ReadEntry(std::string first, bool whole, bool fault, const ReadMore& more) {
    EntryContent content;
    content.bytes = std::move(first);
    content.fault = fault;
    bool ended = whole;
    ReadUntil(content, EntryKindSampleRoom, ended, more);
    content.passed = !ended && !content.fault && !content.cut && StartSettles(content);
    if (!content.passed) ReadUntil(content, TextModeFileRoom + 1, ended, more);
    content.size = content.bytes.size();
    if (ended) content.tail = LastBytes(content.bytes, SauceTailRoom);
    return content;
}

EntryContent ReadFileContent(int fd, std::uint64_t size, std::size_t wholeUpTo, std::string& reason) {
    EntryContent content;
    std::size_t first = static_cast<std::size_t>(
        size <= std::max(wholeUpTo, EntryKindSampleRoom) ? size : EntryKindSampleRoom);
    std::uint64_t tailAt = size > SauceTailRoom ? size - SauceTailRoom : 0;
    if (!ReadAt(fd, 0, first, content.bytes) ||
        (first < size && !ReadAt(fd, tailAt, static_cast<std::size_t>(size - tailAt), content.tail))) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return content;
    }
    // A file that shrank while it was read is what was read of it.
    content.size = content.bytes.size() < first ? content.bytes.size() : size;
    if (first >= size || content.size < size) content.tail = LastBytes(content.bytes, SauceTailRoom);
    return content;
}

std::string TextModeUnreadable(const EntryContent& content) {
    if (content.cut || content.size > TextModeFileRoom)
        return "longer than " + std::to_string(TextModeFileRoom >> 20) +
               " MiB, the most of a text-mode picture that is read";
    if (!content.Whole()) return "cannot be read to its end, which its picture needs";
    return "";
}

EntryKind KindOfContent(const EntryContent& content, const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.bytes.data());
    EntryKind kind = EntryKind::Text;
    if (content.passed && KindSettledByStart(bytes, content.bytes.size(), kind)) return kind;
    if (content.fault && content.bytes.empty()) return EntryKind::Text;
    return DecideEntryKind(bytes, content.bytes.size(), content.size, ReadSauceTail(content.tail), name);
}
