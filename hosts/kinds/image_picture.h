// Pictures of image files by libvips, from a file's bytes in memory: the
// pixel size and format its header declares, read without decoding, and a
// thumbnail to fit a box, made in one pass by libvips's thumbnailer (JPEG
// and WebP are shrunk while they load). GIF (its first frame), JPEG, PNG,
// BMP, WebP and PCX; the last two through ImageMagick, which is how
// Debian's libvips reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ImageFormat : std::uint8_t { Gif, Jpeg, Png, Bmp, WebP, Pcx };
// "GIF", "JPEG", "PNG", "BMP", "WebP", "PCX".
const char* ImageFormatName(ImageFormat format);

// The most pixels a picture may have: an image whose header declares more
// is refused before anything of it is decoded.
inline constexpr std::uint64_t PictureMostPixels = 100'000'000;

struct ImageHeader {
    ImageFormat format = ImageFormat::Png;
    int width = 0;  // pixels; of an animation, its frame
    int height = 0;
    std::string reason;  // why the image has no picture; empty when it has one
};

// What the header declares: libvips runs only the loader's header step
// (vips_image_new_from_buffer, whose pixels would be decoded on first use,
// and are not used), so a header that declares a huge image makes nothing
// of its size be allocated. A reason when the bytes are no image of these
// formats, or declare more than PictureMostPixels.
ImageHeader ReadImageHeader(const std::uint8_t* bytes, std::size_t count);

struct PixelBox {
    int width = 0;
    int height = 0;
};
// The gallery's: a card of 160 x 160 CSS pixels shown at twice the density.
inline constexpr PixelBox GalleryThumbnailBox{320, 320};
// The largest box asked for.
inline constexpr int ThumbnailMostSide = 10'000;

struct Thumbnail {
    std::vector<std::uint8_t> png;  // 8-bit sRGB, with the image's transparency when it has some
    int width = 0;
    int height = 0;
    std::string reason;  // why there is none; empty when there is
};

// The image scaled down to fit the box, or as it is when it fits already
// (never enlarged), keeping its aspect ratio: the side that meets the box
// is the box's, the other is within a pixel of the exact ratio and at least
// 1 (libvips rounds it to the nearest pixel, but a JPEG shrunk while it
// loads can come out a pixel short).
// CMYK, 16-bit, grey, paletted and transparent images all become 8-bit sRGB
// (CMYK through libvips's own profile unless the image has one), and a JPEG
// is turned upright as its orientation tag says. The header is checked
// first, as ReadImageHeader does; an image that ends early or cannot be
// decoded gives a reason (damage inside a whole file is shown as the
// decoder reads it, as a browser shows it).
Thumbnail MakeThumbnail(const std::uint8_t* bytes, std::size_t count, PixelBox box);

// The top of a tall picture: scaled down to the box's width (never
// enlarged), then cut at its height, at most twice its width. The
// thumbnail of a picture of text, whose start is what shows what it is.
Thumbnail MakeTopThumbnail(const std::uint8_t* bytes, std::size_t count, int width);
