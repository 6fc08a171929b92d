/*
 * Answers each query by walking the whole tail afresh, so nothing is kept between calls and
 * counting n arguments takes n + 1 walks.
 */
#include "platform/command_tail.h"

#include "platform/pc.h"

void SearchTailPiece(ArgumentSearch& search, const unsigned char* bytes, int length) {
    search.inRun = false;
    for (int i = 0; i < length; ++i) {
        if (EndsAnArgument(bytes[i])) {
            search.inRun = false;
            continue;
        }
        if (!search.inRun) {
            search.inRun = true;
            ++search.number;
        }
        if (search.number == search.wanted && search.out != nullptr)
            AppendChar(*search.out, static_cast<char>(bytes[i]));
    }
}

namespace {

bool FindArgument(std::uint16_t wanted, Text* out) {
    // The search's number starts at 0, so without this check argument 0 would pass as found.
    if (wanted == 0) return false;
    ArgumentSearch search{wanted, out};
    SearchCommandTail(search);
    // The walk runs on past the wanted argument, so number ends as the total.
    return search.number >= wanted;
}

}  // namespace

std::uint16_t ArgumentCount() {
    std::uint16_t count = 0;
    while (FindArgument(static_cast<std::uint16_t>(count + 1), nullptr)) ++count;
    return count;
}

Text Argument(std::uint16_t index) {
    Text text;
    FindArgument(index, &text);
    return text;
}
