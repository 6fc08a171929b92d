// The text-mode module with arbitrary bytes: the first byte picks the
// format, the rest is the file. A picture is a PNG of the size it says and
// never larger than the bound read before drawing; without a picture there
// is a reason.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "hosts/kinds/text_mode_extent.h"
#include "hosts/kinds/text_mode_picture.h"
#include "platform/sauce.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70000) return -1;
    TextModeFormat format = static_cast<TextModeFormat>(data[0] % 6);
    const std::uint8_t* file = data + 1;
    std::size_t count = size - 1;
    SauceRecord sauce = ReadSauceTail(file, count);
    int columns = format == TextModeFormat::Binary ? SauceColumns(sauce) : 0;
    TextModeExtent most = MostTextModeExtent(file, count - sauce.trailerSize, format, columns);
    // Large pictures take seconds to draw: they are left to the tests.
    if (most.Pixels() > 8'000'000) return 0;
    TextModePicture picture = DrawTextModePicture(file, count, format);
    FUZZ_CHECK(picture.reason.empty() != picture.png.empty(), "reason \"%s\" with %zu bytes of PNG",
               picture.reason.c_str(), picture.png.size());
    if (picture.png.empty()) return 0;
    FUZZ_CHECK(picture.width > 0 && picture.height > 0, "%d x %d", picture.width, picture.height);
    FUZZ_CHECK(static_cast<std::uint64_t>(picture.width) <= most.width &&
                   static_cast<std::uint64_t>(picture.height) <= most.height,
               "%s: drawn %d x %d, bound %llu x %llu", TextModeFormatName(format), picture.width,
               picture.height, static_cast<unsigned long long>(most.width),
               static_cast<unsigned long long>(most.height));
    return 0;
}
