/*
 * Two walks over a name's bytes that share the decoders of platform/cp437.h and keep no state
 * between calls: one copies the bytes and escapes the controls, the other re-encodes each
 * character as UTF-8.
 */
#include "hosts/text/visible_name.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace {

void AppendEscape(std::string& out, const char* form, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, form, value);
    out += escape;
}

}  // namespace

std::string VisibleName(const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    int count = static_cast<int>(name.size());
    std::string out;
    out.reserve(name.size());
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        char32_t decoded = 0;
        int sequence = byte >= 0x80 ? DecodeUtf8(bytes + i, count - i, decoded) : 0;
        if (sequence > 0) {
            if (decoded <= 0x9F)
                AppendEscape(out, "\\u%04X", static_cast<unsigned>(decoded));
            else
                out.append(name, static_cast<std::size_t>(i), static_cast<std::size_t>(sequence));
            // The loop's own ++i steps over the last byte of the sequence.
            i += sequence - 1;
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
            AppendEscape(out, "\\x%02X", byte);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

std::string HostNameAsUtf8(const std::string& name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    int count = static_cast<int>(name.size());
    std::string out;
    for (int i = 0; i < count;) {
        char32_t character = 0;
        i += DecodeHostCharacter(bytes + i, count - i, character);
        AppendUtf8(out, character);
    }
    return out;
}
