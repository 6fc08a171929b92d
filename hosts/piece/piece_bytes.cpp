#include "hosts/piece/piece_bytes.h"

#include "platform/ansi_colors.h"
#include "program/viewer/ansi_interpreter.h"

namespace {

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char Escape = '\x1b';
// The longest sequence the program keeps whole; a cut looks this far back
// for one that would be left unfinished.
constexpr std::size_t LongestSequence = 256;

// Where a cut at end goes when no line break is near: before the last
// ESC '[' whose sequence has no final letter before end.
std::size_t CutOutsideSequence(const std::string& bytes, std::size_t start, std::size_t end) {
    std::size_t from = end - start > LongestSequence ? end - LongestSequence : start;
    for (std::size_t i = end; i > from + 1;) {
        --i;
        if (bytes[i - 1] != Escape || bytes[i] != '[') continue;
        for (std::size_t k = i + 1; k < end; ++k)
            if (IsFinalLetter(bytes[k])) return end;
        return i - 1 > start ? i - 1 : end;
    }
    return end;
}

}  // namespace

std::string PieceContent(const std::string& bytes, const SauceRecord& sauce) {
    if (!sauce.present || sauce.trailerSize > bytes.size()) return bytes;
    return bytes.substr(0, bytes.size() - sauce.trailerSize);
}

bool HasLoneLineFeeds(const std::string& bytes) {
    for (std::size_t i = bytes.find(LineFeed); i != std::string::npos; i = bytes.find(LineFeed, i + 1))
        if (i == 0 || bytes[i - 1] != CarriageReturn) return true;
    return false;
}

std::string WithLineEnds(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == LineFeed && (i == 0 || bytes[i - 1] != CarriageReturn)) out += CarriageReturn;
        out += bytes[i];
    }
    return out;
}

std::vector<std::size_t> PartEnds(const std::string& bytes, std::size_t firstRoom, std::size_t room) {
    std::vector<std::size_t> ends;
    std::size_t start = 0;
    while (bytes.size() - start > (ends.empty() ? firstRoom : room)) {
        std::size_t end = start + (ends.empty() ? firstRoom : room);
        std::size_t cut = end;
        while (cut > start + 1 && !(bytes[cut - 2] == CarriageReturn && bytes[cut - 1] == LineFeed)) --cut;
        if (cut <= start + 1) cut = CutOutsideSequence(bytes, start, end);
        ends.push_back(cut);
        start = cut;
    }
    ends.push_back(bytes.size());
    return ends;
}

std::string PartStart(const PartEnd& end) {
    std::string start = "\x1b[0";
    if (end.foreground >= 8) start += ";1";
    start += ";3" + std::to_string(AnsiColorOfPcColor(end.foreground & 7));
    start += ";4" + std::to_string(AnsiColorOfPcColor(end.background & 7));
    if (end.blink) start += ";5";
    start += "m";
    // The cursor starts a part at column 0; C with a count below 80 moves
    // it without a wrap.
    if (end.column > 0 && end.column < 80) start += "\x1b[" + std::to_string(end.column) + "C";
    return start;
}
