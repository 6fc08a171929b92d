/*
 * Counts the bytes that set text art apart from binary data in one pass, then judges the counts
 * alone, so the bytes need not be kept once they are counted.
 */
#include "hosts/kinds/text_bytes.h"

namespace {

constexpr std::uint8_t Tab = 0x09, LineFeed = 0x0A, CarriageReturn = 0x0D, EndOfFile = 0x1A, Escape = 0x1B;

bool IsStray(std::uint8_t byte) {
    return byte > 0 && byte < 0x20 && byte != Tab && byte != LineFeed && byte != CarriageReturn &&
           byte != EndOfFile && byte != Escape;
}

bool IsHexDigit(std::uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f');
}

}  // namespace

TextMarks CountTextMarks(const std::uint8_t* bytes, std::size_t count) {
    TextMarks marks;
    marks.bytes = count;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        if (byte == 0) ++marks.nuls;
        if (IsStray(byte)) ++marks.stray;
        if (byte == Escape && i + 1 < count && bytes[i + 1] == '[') ++marks.escapes;
        // All four characters must lie within count: "@X1F" counts once, but "@X1" at the very end
        // does not.
        if (byte == '@' && i + 3 < count && (bytes[i + 1] == 'X' || bytes[i + 1] == 'x') &&
            IsHexDigit(bytes[i + 2]) && IsHexDigit(bytes[i + 3]))
            ++marks.pcboardCodes;
    }
    return marks;
}

bool MarksAreText(const TextMarks& marks) {
    // Whole-number products avoid rounding: 40 bytes may hold 2 stray ones (2 * 20 = 40) and 16
    // NULs (16 * 5 = 40 * 2). Empty input is not text.
    return marks.bytes > 0 && marks.stray * 20 <= marks.bytes && marks.nuls * 5 <= marks.bytes * 2;
}

bool MarksArePcboard(const TextMarks& marks) {
    return MarksAreText(marks) && marks.pcboardCodes >= 2 && marks.pcboardCodes > marks.escapes;
}
