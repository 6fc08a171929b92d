// Pictures of the text-mode formats that the program does not read, as
// libansilove draws them with its default options: XBin (with its own font
// and palette), binary text (BIN), ArtWorx (ADF), iCE Draw (IDF), TundraDraw
// and PCBoard. From a file's bytes in memory; libansilove is loaded at the
// first call. A picture's thumbnail is MakeThumbnail of its PNG
// (hosts/kinds/image_picture.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/kinds/entry_kind.h"

enum class TextModeFormat : std::uint8_t { XBin, Binary, ArtWorx, IceDraw, TundraDraw, PcBoard };
// "XBin", "BIN", "ADF", "IDF", "TundraDraw", "PCBoard".
const char* TextModeFormatName(TextModeFormat format);
// The format of a kind of the text-mode group; none for any other kind.
std::optional<TextModeFormat> TextModeFormatOf(EntryKind kind);

// The most bytes of a text-mode file that are read to draw it; a longer one
// is not drawn. More than any picture of at most PictureMostPixels needs:
// the densest, an uncompressed XBin of characters one pixel high, holds 4
// pixels a byte (100 million pixels in 25 MB).
inline constexpr std::size_t TextModeFileRoom = 32u << 20;

struct TextModePicture {
    std::vector<std::uint8_t> png;  // as libansilove encodes it
    int width = 0;
    int height = 0;
    std::string reason;  // why there is none; empty when there is
};

// The file's content is what comes before its SAUCE record, which is left
// out as the ansilove command leaves it out. A BIN is as wide as its record
// says (SauceColumns, platform/sauce.h), else libansilove's own 160
// columns. A file whose picture could have more than PictureMostPixels
// pixels is refused before anything is drawn (hosts/kinds/text_mode_extent.h).
// libansilove draws in a child process (hosts/kinds/isolated_call.h): a
// file it crashes on, or one it draws for more than a minute, gets a reason.
TextModePicture DrawTextModePicture(const std::uint8_t* bytes, std::size_t count, TextModeFormat format);
