// The image module with arbitrary bytes: the header, and thumbnails into the
// gallery's box and into a small odd one. A thumbnail is a PNG no larger
// than its box or its image (turned upright, so its sides may trade
// places), at least 1 x 1, keeping the image's proportions within a pixel.
// Without a thumbnail there is a reason.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "hosts/kinds/image_picture.h"

namespace {

bool Proportional(double width, double height, const Thumbnail& thumbnail, PixelBox box) {
    double scale = std::min({1.0, box.width / width, box.height / height});
    return std::abs(thumbnail.width - width * scale) <= 1.0 &&
           std::abs(thumbnail.height - height * scale) <= 1.0;
}

void CheckThumbnail(const std::uint8_t* data, std::size_t size, const ImageHeader& header, PixelBox box) {
    Thumbnail thumbnail = MakeThumbnail(data, size, box);
    FUZZ_CHECK(thumbnail.reason.empty() != thumbnail.png.empty(), "reason \"%s\" with %zu bytes of PNG",
               thumbnail.reason.c_str(), thumbnail.png.size());
    if (!header.reason.empty()) {
        FUZZ_CHECK(thumbnail.reason == header.reason, "a refused header (\"%s\") gave \"%s\"",
                   header.reason.c_str(), thumbnail.reason.c_str());
        return;
    }
    if (thumbnail.png.empty()) return;
    FUZZ_CHECK(thumbnail.width >= 1 && thumbnail.height >= 1, "%d x %d", thumbnail.width, thumbnail.height);
    bool upright = Proportional(header.width, header.height, thumbnail, box);
    bool turned = Proportional(header.height, header.width, thumbnail, box);
    FUZZ_CHECK(upright || turned, "%d x %d of %d x %d into %d x %d", thumbnail.width, thumbnail.height,
               header.width, header.height, box.width, box.height);
    ImageHeader own = ReadImageHeader(thumbnail.png.data(), thumbnail.png.size());
    FUZZ_CHECK(own.reason.empty() && own.format == ImageFormat::Png && own.width == thumbnail.width &&
                   own.height == thumbnail.height,
               "the thumbnail reads as %d x %d (%s)", own.width, own.height, own.reason.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImageHeader header = ReadImageHeader(data, size);
    FUZZ_CHECK(!header.reason.empty() ||
                   static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height) <=
                       PictureMostPixels,
               "%d x %d accepted", header.width, header.height);
    // Large images are thumbnailed rarely, to keep runs quick.
    if (header.reason.empty() && std::uint64_t(header.width) * std::uint64_t(header.height) > 4'000'000)
        return 0;
    CheckThumbnail(data, size, header, GalleryThumbnailBox);
    CheckThumbnail(data, size, header, {7, 3});
    return 0;
}
