// The largest picture libansilove can draw of a text-mode file, read from
// the bytes before it draws: the picture's size comes from the file (XBin's
// and iCE Draw's headers, TundraDraw's cursor moves, PCBoard's line breaks,
// the length of the others) and gd allocates all of it at once, so a few
// bytes could otherwise ask for gigabytes. The figures are bounds: the
// picture drawn is never larger, and for real art not much smaller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hosts/kinds/text_mode_picture.h"

struct TextModeExtent {
    std::uint64_t width = 0;  // pixels
    std::uint64_t height = 0;
    std::uint64_t Pixels() const { return width * height; }
};

// content: the file without its SAUCE record; columns: a BIN's width in
// characters (0: libansilove's 160).
TextModeExtent MostTextModeExtent(const std::uint8_t* content, std::size_t count, TextModeFormat format,
                                  int columns);
