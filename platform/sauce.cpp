/*
 * Checks the seven-byte mark first, and only on a match cuts the fixed-width fields out of the
 * tail and trims each one.
 */
#include "platform/sauce.h"

namespace {

constexpr char SauceId[] = "SAUCE00";
constexpr int SauceIdSize = 7;

Text PaddedField(const std::uint8_t* bytes, int size) {
    // Trimming runs from the end only, so leading spaces stay; a field of nothing but padding
    // gives length 0.
    int length = size;
    while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == 0)) --length;
    Text field;
    for (int i = 0; i < length; ++i) AppendChar(field, bytes[i] == 0 ? ' ' : static_cast<char>(bytes[i]));
    return field;
}

}  // namespace

SauceRecord ParseSauce(const std::uint8_t (&tail)[SauceRecordSize]) {
    SauceRecord sauce;
    for (int i = 0; i < SauceIdSize; ++i)
        if (tail[i] != static_cast<std::uint8_t>(SauceId[i])) return sauce;
    sauce.present = true;
    // Each field starts where the last ends: 7 + 35 = 42, 42 + 20 = 62, 62 + 20 = 82.
    sauce.title = PaddedField(tail + 7, 35);
    sauce.author = PaddedField(tail + 42, 20);
    sauce.group = PaddedField(tail + 62, 20);
    sauce.date = PaddedField(tail + 82, 8);
    return sauce;
}
