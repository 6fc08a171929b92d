#include "hosts/kinds/image_picture.h"

#include <algorithm>
#include <cstring>

#include "hosts/kinds/vips_library.h"

namespace {

struct LoaderFormat {
    const char* loader;
    ImageFormat format;
};
constexpr LoaderFormat LoaderFormats[] = {{"VipsForeignLoadJpegBuffer", ImageFormat::Jpeg},
                                          {"VipsForeignLoadPngBuffer", ImageFormat::Png},
                                          {"VipsForeignLoadNsgifBuffer", ImageFormat::Gif},
                                          {"VipsForeignLoadWebpBuffer", ImageFormat::WebP}};
constexpr char MagickLoader[] = "VipsForeignLoadMagickBuffer";

// ImageMagick reads hundreds of formats (scripts and documents among them);
// only two are handed to it, told by their first bytes: BMP's "BM", and
// PCX's maker byte 0Ah, a version (0, 2, 3, 4 or 5) and run-length
// encoding (1).
bool MagickFormat(const std::uint8_t* bytes, std::size_t count, ImageFormat& format) {
    if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        format = ImageFormat::Bmp;
        return true;
    }
    bool version = count >= 3 && (bytes[1] == 0 || (bytes[1] >= 2 && bytes[1] <= 5));
    if (version && bytes[0] == 0x0A && bytes[2] == 1) {
        format = ImageFormat::Pcx;
        return true;
    }
    return false;
}

bool FormatOf(const char* loader, const std::uint8_t* bytes, std::size_t count, ImageFormat& format) {
    if (loader == nullptr) return false;
    if (std::strcmp(loader, MagickLoader) == 0) return MagickFormat(bytes, count, format);
    for (const LoaderFormat& known : LoaderFormats) {
        if (std::strcmp(loader, known.loader) != 0) continue;
        format = known.format;
        return true;
    }
    return false;
}

// An image of libvips, given back when it goes out of scope.
class HeldImage {
public:
    explicit HeldImage(const VipsFunctions& vips) : vips_(vips) {}
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;
    ~HeldImage() { Reset(nullptr); }
    VipsImage* get() const { return image_; }
    void Reset(VipsImage* image) {
        if (image_ != nullptr) vips_.g_object_unref(image_);
        image_ = image;
    }

private:
    const VipsFunctions& vips_;
    VipsImage* image_ = nullptr;
};

// The thumbnailer leaves most images in 8-bit sRGB; grey ones stay grey
// and some 16-bit ones stay 16-bit. False when a conversion fails.
bool MakeSrgb8(const VipsFunctions& vips, HeldImage& image) {
    VipsImage* next = nullptr;
    if (vips.vips_image_get_interpretation(image.get()) != VIPS_INTERPRETATION_sRGB) {
        if (vips.vips_colourspace(image.get(), &next, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return false;
        image.Reset(next);
    }
    if (vips.vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        if (vips.vips_cast(image.get(), &next, VIPS_FORMAT_UCHAR, nullptr) != 0) return false;
        image.Reset(next);
    }
    return true;
}

bool EncodePng(const VipsFunctions& vips, VipsImage* image, std::vector<std::uint8_t>& png) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips.vips_pngsave_buffer(image, &buffer, &length, "strip", TRUE, nullptr) != 0) return false;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(buffer);
    png.assign(bytes, bytes + length);
    vips.g_free(buffer);
    return true;
}

std::string BoxProblem(PixelBox box) {
    bool fits = box.width >= 1 && box.height >= 1 && box.width <= ThumbnailMostSide &&
                box.height <= ThumbnailMostSide;
    if (fits) return "";
    return "a thumbnail's box is 1 to " + std::to_string(ThumbnailMostSide) + " pixels a side, not " +
           std::to_string(box.width) + " x " + std::to_string(box.height);
}

}  // namespace

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Bmp:
            return "BMP";
        case ImageFormat::WebP:
            return "WebP";
        case ImageFormat::Pcx:
            return "PCX";
    }
    return "?";
}

ImageHeader ReadImageHeader(const std::uint8_t* bytes, std::size_t count) {
    ImageHeader header;
    if (count == 0) {
        header.reason = "the file is empty";
        return header;
    }
    const VipsFunctions* vips = StartedVips(header.reason);
    if (vips == nullptr) return header;
    // What libvips says from here on is about this file alone (a call that
    // succeeds can leave errors behind).
    vips->vips_error_clear();
    if (!FormatOf(vips->vips_foreign_find_load_buffer(bytes, count), bytes, count, header.format)) {
        vips->vips_error_clear();
        header.reason = "not an image of the formats shown (GIF, JPEG, PNG, BMP, WebP, PCX)";
        return header;
    }
    VipsImage* image =
        vips->vips_image_new_from_buffer(bytes, count, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (image == nullptr) {
        header.reason = std::string("its ") + ImageFormatName(header.format) +
                        " header cannot be read: " + TakeVipsError(*vips);
        return header;
    }
    header.width = vips->vips_image_get_width(image);
    header.height = vips->vips_image_get_height(image);
    vips->g_object_unref(image);
    std::uint64_t pixels =
        static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    if (pixels > PictureMostPixels)
        header.reason = "its header declares " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels, more than 100 million";
    return header;
}

namespace {

// crop: the thumbnailer fills the box and cuts off from the image's bottom
// and right what does not fit.
Thumbnail Thumbnailed(const std::uint8_t* bytes, std::size_t count, PixelBox box, bool crop) {
    Thumbnail thumbnail;
    thumbnail.reason = BoxProblem(box);
    if (!thumbnail.reason.empty()) return thumbnail;
    ImageHeader header = ReadImageHeader(bytes, count);
    thumbnail.reason = header.reason;
    if (!thumbnail.reason.empty()) return thumbnail;
    const VipsFunctions& vips = *StartedVips(thumbnail.reason);
    vips.vips_error_clear();
    HeldImage image(vips);
    VipsImage* scaled = nullptr;
    // The thumbnailer takes the bytes without copying them; they outlive it.
    void* input = const_cast<std::uint8_t*>(bytes);
    // A truncated file fails rather than showing grey where its end is
    // missing. (The thumbnailer's own fail_on is not handed to the loader of
    // a buffer in libvips 8.14: the loader's option string is.)
    bool made = vips.vips_thumbnail_buffer(input, count, &scaled, box.width, "height", box.height, "size",
                                           VIPS_SIZE_DOWN, "crop",
                                           crop ? VIPS_INTERESTING_LOW : VIPS_INTERESTING_NONE,
                                           "option_string", "fail_on=truncated", nullptr) == 0;
    image.Reset(scaled);
    // Pixels are decoded as the PNG is written, so damage shows there.
    if (made) made = MakeSrgb8(vips, image) && EncodePng(vips, image.get(), thumbnail.png);
    if (!made) {
        thumbnail.png.clear();
        thumbnail.reason = std::string("the ") + ImageFormatName(header.format) +
                           " image cannot be decoded: " + TakeVipsError(vips);
        return thumbnail;
    }
    thumbnail.width = vips.vips_image_get_width(image.get());
    thumbnail.height = vips.vips_image_get_height(image.get());
    return thumbnail;
}

}  // namespace

Thumbnail MakeThumbnail(const std::uint8_t* bytes, std::size_t count, PixelBox box) {
    return Thumbnailed(bytes, count, box, false);
}

Thumbnail MakeTopThumbnail(const std::uint8_t* bytes, std::size_t count, int width) {
    ImageHeader header = ReadImageHeader(bytes, count);
    if (!header.reason.empty()) return Thumbnail{{}, 0, 0, header.reason};
    // The box the scaled picture's width fills: its height is what is kept.
    int scaledWidth = std::min(width, header.width);
    double scale = static_cast<double>(scaledWidth) / header.width;
    int scaledHeight = std::max(1, static_cast<int>(header.height * scale + 0.5));
    return Thumbnailed(bytes, count, {scaledWidth, std::min(scaledHeight, 2 * scaledWidth)}, true);
}
