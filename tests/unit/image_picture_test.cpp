// Pictures of images: the header read without decoding, the thumbnail's
// size and colours for every format and kind of pixel, the refusal of huge
// declared sizes, bad files, and what libvips keeps between files.
#include "hosts/kinds/image_picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hosts/kinds/vips_library.h"
#include "tests/unit/picture_support.h"

namespace {

using picture_test::Bytes;
using picture_test::DecodedPng;
using picture_test::DecodePng;
using picture_test::Encoding;
using picture_test::ImageMaker;
using picture_test::Pixels;
using picture_test::Rgba;
using picture_test::TwoHalves;

bool Near(int value, int expected, int tolerance) { return std::abs(value - expected) <= tolerance; }

std::string Describe(Rgba p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a);
}

struct FormatCase {
    const char* what;
    Encoding encoding;
    ImageFormat format;
    Pixels pixels;
    int frames;
    Rgba left;  // what the thumbnail shows on each side (of the first frame)
    Rgba right;
    int tolerance;
};

// Two frames of 40 x 30: red and blue halves, then green.
Pixels Animation() {
    Pixels animation = TwoHalves(40, 60, {255, 0, 0}, {0, 0, 255});
    for (std::size_t at = 40 * 30 * 3; at < animation.samples.size(); ++at)
        animation.samples[at] = at % 3 == 1 ? 255 : 0;
    return animation;
}

std::vector<FormatCase> FormatCases() {
    const Pixels redBlue = TwoHalves(40, 30, {255, 0, 0}, {0, 0, 255});
    const Pixels greenClear = TwoHalves(40, 30, {0, 255, 0, 255}, {0, 0, 0, 0});
    const Pixels greys = TwoHalves(40, 30, {200}, {20});
    const Pixels deep = TwoHalves(40, 30, {65535, 32896, 0}, {0, 0, 65535}, true);
    const Pixels yellowTeal = TwoHalves(40, 30, {255, 255, 0}, {0, 128, 128});
    // Cyan, then magenta and yellow, which print as red.
    const Pixels cmyk = TwoHalves(40, 30, {255, 0, 0, 0}, {0, 255, 255, 0});
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, clear{0, 0, 0, 0};
    const Rgba light{200, 200, 200, 255}, dark{20, 20, 20, 255}, orange{255, 128, 0, 255};
    const Rgba yellow{255, 255, 0, 255}, teal{0, 128, 128, 255}, cyan{0, 160, 230, 255},
        printRed{230, 30, 40, 255};
    return {
        {"PNG, RGB", Encoding::Png, ImageFormat::Png, redBlue, 1, red, blue, 0},
        {"PNG, transparent", Encoding::Png, ImageFormat::Png, greenClear, 1, green, clear, 0},
        {"PNG, grey", Encoding::Png, ImageFormat::Png, greys, 1, light, dark, 0},
        {"PNG, 16-bit", Encoding::Png, ImageFormat::Png, deep, 1, orange, blue, 1},
        {"PNG, paletted", Encoding::PngPalette, ImageFormat::Png, yellowTeal, 1, yellow, teal, 0},
        {"JPEG", Encoding::Jpeg, ImageFormat::Jpeg, redBlue, 1, red, blue, 16},
        {"JPEG, CMYK", Encoding::JpegCmyk, ImageFormat::Jpeg, cmyk, 1, cyan, printRed, 45},
        {"WebP", Encoding::WebP, ImageFormat::WebP, redBlue, 1, red, blue, 0},
        {"GIF, animated: the first frame", Encoding::Gif, ImageFormat::Gif, Animation(), 2, red, blue, 0},
        {"BMP", Encoding::Bmp, ImageFormat::Bmp, redBlue, 1, red, blue, 0},
        {"PCX", Encoding::Pcx, ImageFormat::Pcx, redBlue, 1, red, blue, 0},
    };
}

// Each format and kind of pixel, 40 x 30 (an animation: two frames of 40 x
// 30), thumbnailed into 20 x 20: 20 x 15, 8-bit sRGB, with the colours it
// had at a quarter and three quarters of its width.
TEST(ImagePicture, EveryFormatAndKindOfPixelBecomesAn8BitSrgbThumbnail) {
    ImageMaker maker;
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.what);
        Bytes file = maker.Encode(c.pixels, c.encoding, c.frames);
        ImageHeader header = ReadImageHeader(file.data(), file.size());
        EXPECT_EQ(header.reason, "");
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, 40);
        EXPECT_EQ(header.height, 30);
        Thumbnail thumbnail = MakeThumbnail(file.data(), file.size(), {20, 20});
        ASSERT_EQ(thumbnail.reason, "");
        DecodedPng decoded = DecodePng(thumbnail.png);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.bitDepth, 8);
        EXPECT_GE(decoded.channels, 3) << "sRGB, not grey";
        EXPECT_EQ(decoded.width, 20);
        EXPECT_EQ(decoded.height, 15);
        EXPECT_EQ(thumbnail.width, 20);
        EXPECT_EQ(thumbnail.height, 15);
        for (auto [x, expected] : {std::pair{2, c.left}, std::pair{17, c.right}}) {
            Rgba p = decoded.At(x, 7);
            bool near = Near(p.r, expected.r, c.tolerance) && Near(p.g, expected.g, c.tolerance) &&
                        Near(p.b, expected.b, c.tolerance) && p.a == expected.a;
            // A transparent pixel's colour is anything.
            if (expected.a == 0) near = p.a == 0;
            EXPECT_TRUE(near) << "at x " << x << ": " << Describe(p) << ", expected " << Describe(expected);
        }
    }
}

// Shapes against boxes: the side that meets the box is the box's, the other
// within a pixel of the exact ratio (at least 1), and nothing is enlarged.
TEST(ImagePicture, ThumbnailsKeepTheAspectRatioAndNeverEnlarge) {
    ImageMaker maker;
    struct Shape {
        int width, height;
        Encoding encoding;
        PixelBox box;
    };
    const Shape shapes[] = {
        {1000, 10, Encoding::Png, {320, 320}},    {10, 1000, Encoding::Png, {320, 320}},
        {1, 1, Encoding::Png, {320, 320}},        {333, 17, Encoding::Png, {320, 320}},
        {17, 333, Encoding::Gif, {320, 320}},     {321, 319, Encoding::Png, {320, 320}},
        {319, 321, Encoding::Png, {320, 320}},    {320, 320, Encoding::Png, {320, 320}},
        {7, 5, Encoding::Png, {320, 320}},        {3001, 1999, Encoding::Jpeg, {320, 320}},
        {1999, 3001, Encoding::Jpeg, {320, 320}}, {4000, 1, Encoding::Png, {320, 320}},
        {641, 479, Encoding::WebP, {320, 320}},   {500, 400, Encoding::Png, {200, 100}},
        {400, 500, Encoding::Jpeg, {100, 200}},   {150, 90, Encoding::Png, {200, 100}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + " into " +
                     std::to_string(s.box.width) + " x " + std::to_string(s.box.height));
        Bytes file = maker.Encode(TwoHalves(s.width, s.height, {90, 60, 30}, {30, 60, 90}), s.encoding);
        Thumbnail thumbnail = MakeThumbnail(file.data(), file.size(), s.box);
        ASSERT_EQ(thumbnail.reason, "");
        DecodedPng decoded = DecodePng(thumbnail.png);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, thumbnail.width);
        EXPECT_EQ(decoded.height, thumbnail.height);
        double scale = std::min({1.0, double(s.box.width) / s.width, double(s.box.height) / s.height});
        double width = s.width * scale;
        double height = s.height * scale;
        EXPECT_LE(thumbnail.width, std::min(s.width, s.box.width));
        EXPECT_LE(thumbnail.height, std::min(s.height, s.box.height));
        EXPECT_GE(thumbnail.width, 1);
        EXPECT_GE(thumbnail.height, 1);
        EXPECT_LE(std::abs(thumbnail.width - width), 1.0);
        EXPECT_LE(std::abs(thumbnail.height - height), 1.0);
        if (scale == 1.0) {
            EXPECT_EQ(thumbnail.width, s.width);
            EXPECT_EQ(thumbnail.height, s.height);
        } else {
            EXPECT_TRUE(thumbnail.width == s.box.width || thumbnail.height == s.box.height)
                << thumbnail.width << " x " << thumbnail.height;
        }
    }
}

std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc(type + data));
}

// A PNG that declares its size and holds no pixels: its header, then image
// data that is an empty zlib stream, and its end.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string emptyStream("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11);
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", emptyStream) +
                      Chunk("IEND", "");
    return Bytes(png.begin(), png.end());
}

// A GIF whose screen and one image are width x height, with one code of data.
Bytes GifHeaderOnly(std::uint16_t width, std::uint16_t height) {
    auto word = [](std::uint16_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    std::string gif = "GIF89a" + word(width) + word(height) + std::string("\x80\x00\x00", 3) +
                      std::string("\x00\x00\x00\xff\xff\xff", 6) + "," + word(0) + word(0) + word(width) +
                      word(height) + std::string("\x00\x02\x02\x44\x01\x00;", 8);
    return Bytes(gif.begin(), gif.end());
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// More than 100 million pixels declared is refused from the header, before
// any pixel is decoded: nothing near the image's size is allocated (one
// byte a pixel would be gigabytes), and just 100 million is not refused for
// its size (it fails later, as its pixels are missing).
TEST(ImagePicture, AHeaderDeclaringMoreThan100MillionPixelsIsRefusedWithoutDecoding) {
    long before = PeakKilobytes();
    struct Huge {
        const char* what;
        Bytes file;
        std::string reason;
    };
    const Huge huge[] = {
        {"PNG", PngHeaderOnly(10001, 10000),
         "its header declares 10001 x 10000 pixels, more than 100 million"},
        {"PNG, 4 gigapixels", PngHeaderOnly(65536, 65536),
         "its header declares 65536 x 65536 pixels, more than 100 million"},
        {"GIF", GifHeaderOnly(60000, 60000),
         "its header declares 60000 x 60000 pixels, more than 100 million"},
    };
    for (const Huge& h : huge) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(ReadImageHeader(h.file.data(), h.file.size()).reason, h.reason);
        Thumbnail thumbnail = MakeThumbnail(h.file.data(), h.file.size(), GalleryThumbnailBox);
        EXPECT_EQ(thumbnail.reason, h.reason);
        EXPECT_TRUE(thumbnail.png.empty());
    }
    EXPECT_LT(PeakKilobytes() - before, 200 * 1024) << "kilobytes";
    Bytes limit = PngHeaderOnly(10000, 10000);
    ImageHeader header = ReadImageHeader(limit.data(), limit.size());
    EXPECT_EQ(header.reason, "");
    EXPECT_EQ(header.width, 10000);
    Thumbnail thumbnail = MakeThumbnail(limit.data(), limit.size(), GalleryThumbnailBox);
    EXPECT_EQ(thumbnail.reason.rfind("the PNG image cannot be decoded: ", 0), 0u) << thumbnail.reason;
}

// Garbage, truncated files and formats that are not shown: a reason each,
// no picture, no crash.
TEST(ImagePicture, BadFilesGiveAReason) {
    ImageMaker maker;
    Bytes png = maker.Encode(TwoHalves(300, 200, {255, 0, 0}, {0, 0, 255}), Encoding::Png);
    Bytes jpeg = maker.Encode(TwoHalves(300, 200, {255, 0, 0}, {0, 0, 255}), Encoding::Jpeg);
    Bytes gif = maker.Encode(TwoHalves(300, 200, {255, 0, 0}, {0, 0, 255}), Encoding::Gif);
    Bytes webp = maker.Encode(TwoHalves(300, 200, {255, 0, 0}, {0, 0, 255}), Encoding::WebP);
    Bytes bmp = maker.Encode(TwoHalves(300, 200, {255, 0, 0}, {0, 0, 255}), Encoding::Bmp);
    auto half = [](const Bytes& file) { return Bytes(file.begin(), file.begin() + file.size() / 2); };
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    Bytes noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    Bytes damagedJpeg = jpeg;
    for (std::size_t i = jpeg.size() / 3; i < jpeg.size() - 2; ++i) damagedJpeg[i] = 0xFF;
    const std::pair<const char*, Bytes> bad[] = {
        {"empty", {}},
        {"noise", noise},
        {"a PNG signature alone", text("\x89PNG\r\n\x1a\n")},
        {"half a PNG", half(png)},
        {"half a JPEG", half(jpeg)},
        {"half a GIF", half(gif)},
        {"half a WebP", half(webp)},
        {"half a BMP", half(bmp)},
        {"a GIF signature alone", text("GIF89a")},
        {"a BMP signature alone", text("BM")},
        {"an SVG", text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")},
        {"a PDF", text("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n")},
        {"a TIFF header", text(std::string("II*\0\x08\0\0\0", 8))},
        {"a PostScript file", text("%!PS-Adobe-3.0\nshowpage\n")},
    };
    for (const auto& [what, file] : bad) {
        SCOPED_TRACE(what);
        Thumbnail thumbnail = MakeThumbnail(file.data(), file.size(), GalleryThumbnailBox);
        EXPECT_NE(thumbnail.reason, "");
        EXPECT_TRUE(thumbnail.png.empty());
    }
    // Damage inside a whole file is shown as the decoder reads it, as a
    // browser shows it: only a file that ends early fails.
    Thumbnail damaged = MakeThumbnail(damagedJpeg.data(), damagedJpeg.size(), GalleryThumbnailBox);
    EXPECT_EQ(damaged.reason, "");
    EXPECT_EQ(damaged.width, 300);
    EXPECT_EQ(MakeThumbnail(png.data(), png.size(), {0, 320}).reason,
              "a thumbnail's box is 1 to 10000 pixels a side, not 0 x 320");
}

// Many files one after another leave libvips holding what it held after
// the first few: no cached operations, no pixel memory, no open files.
TEST(ImagePicture, WhatLibvipsHoldsDoesNotGrowWithTheNumberOfFiles) {
    ImageMaker maker;
    std::vector<Bytes> files;
    for (int i = 0; i < 6; ++i) {
        Encoding encoding = i % 3 == 0 ? Encoding::Jpeg : i % 3 == 1 ? Encoding::Png : Encoding::Gif;
        files.push_back(
            maker.Encode(TwoHalves(200 + 37 * i, 150 + 11 * i, {i * 40, 0, 0}, {0, 0, 255}), encoding));
    }
    std::string reason;
    const VipsFunctions& vips = *StartedVips(reason);
    for (int round = 0; round < 10; ++round)
        for (const Bytes& file : files)
            ASSERT_EQ(MakeThumbnail(file.data(), file.size(), GalleryThumbnailBox).reason, "");
    // libvips's pipeline threads give their buffers back as they end, a
    // moment after a thumbnail is made: once they have, nothing is held.
    VipsHoldings after = CurrentVipsHoldings(vips);
    for (int wait = 0; wait < 300 && (after.trackedBytes != 0 || after.trackedAllocations != 0); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = CurrentVipsHoldings(vips);
    }
    EXPECT_EQ(after.cachedOperations, 0);
    EXPECT_EQ(after.openFiles, 0);
    EXPECT_EQ(after.trackedBytes, 0);
    EXPECT_EQ(after.trackedAllocations, 0);
}

// libvips started in a process is refused in a child forked from it (its
// threads and locks are not the child's), and goes on in the parent.
TEST(ImagePicture, AProcessForkedAfterLibvipsStartedIsRefused) {
    ImageMaker maker;
    Bytes png = maker.Encode(TwoHalves(50, 50, {255, 0, 0}, {0, 0, 255}), Encoding::Png);
    ASSERT_EQ(MakeThumbnail(png.data(), png.size(), GalleryThumbnailBox).reason, "");
    pid_t child = fork();
    if (child == 0) {
        Thumbnail thumbnail = MakeThumbnail(png.data(), png.size(), GalleryThumbnailBox);
        _exit(thumbnail.reason == "libvips was started before this process was forked" &&
                      thumbnail.png.empty()
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(MakeThumbnail(png.data(), png.size(), GalleryThumbnailBox).reason, "");
}

// The images of the real packs: each one's thumbnail.
TEST(ImagePicture, TheImagesOfTheRealPacks) {
    int seen = 0;
    for (const char* pack : {"BLOCKMAN.ZIP", "1980.ZIP"}) {
        for (const picture_test::PackFile& file : picture_test::PackEntries(
                 pack, [](const std::string& n) { return picture_test::EndsWith(n, ".png"); })) {
            SCOPED_TRACE(file.name);
            ImageHeader header = ReadImageHeader(file.bytes.data(), file.bytes.size());
            EXPECT_EQ(header.reason, "");
            Thumbnail thumbnail = MakeThumbnail(file.bytes.data(), file.bytes.size(), GalleryThumbnailBox);
            ASSERT_EQ(thumbnail.reason, "");
            EXPECT_EQ(std::max(thumbnail.width, thumbnail.height), 320);
            EXPECT_LE(std::abs(thumbnail.height - header.height * 320.0 / header.width), 1.0);
            ++seen;
        }
    }
    if (seen == 0) GTEST_SKIP() << "no packs at " << TESSARIN_PACKS_DIR;
    EXPECT_EQ(seen, 6);
}

}  // namespace
