// What the picture tests share: PNGs decoded to 8-bit RGBA by libpng, test
// images of our own pixels encoded by the libvips this process has loaded
// (its savers, which the pictures themselves never use), the entries of a
// real pack read through the pack reader, and the ansilove command.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/kinds/vips_library.h"
#include "packs/pack.h"
#include "tests/unit/render_support.h"

namespace picture_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Rgba {
    int r, g, b, a;
};

// channels and bitDepth describe the file as stored, while rgba has four 8-bit samples per pixel
// whatever the file held. The sizes may be set although ok is false, so look at ok first.
struct DecodedPng {
    bool ok = false;
    int width = 0;
    int height = 0;
    int channels = 0;  // of the file: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bitDepth = 0;
    std::vector<std::uint8_t> rgba;
    // In a picture 10 wide the pixel 3, 2 starts at byte (2 * 10 + 3) * 4 = 92. The position is
    // not checked.
    Rgba At(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline DecodedPng DecodePng(const Bytes& png) {
    DecodedPng decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) return decoded;
    // Taken before format is overwritten below; afterwards it would give 4 for every file. A
    // palette counts as 3 channels, or 4 with transparency.
    decoded.channels = static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(image.format));
    decoded.bitDepth = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0 ? 16 : 8;
    image.format = PNG_FORMAT_RGBA;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE works from the format just set, so it has to come after it: a 3 x 2 picture
    // takes 24 bytes.
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return decoded;
}

// The first place where two decoded pictures differ, "" when they are the
// same size and equal pixel for pixel.
inline std::string FirstDifference(const DecodedPng& a, const DecodedPng& b) {
    // Two pictures that both fail to decode count as different, so a comparison cannot pass on
    // nothing.
    if (!a.ok || !b.ok) return "a picture does not decode";
    if (a.width != b.width || a.height != b.height)
        return std::to_string(a.width) + " x " + std::to_string(a.height) + " against " +
               std::to_string(b.width) + " x " + std::to_string(b.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            Rgba p = a.At(x, y);
            Rgba q = b.At(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a)
                return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " differs";
        }
    return "";
}

// Pixels of a test image: width x height of bands samples, 8 or 16 bits.
struct Pixels {
    int width = 0;
    int height = 0;
    int bands = 3;
    bool sixteenBit = false;
    std::vector<std::uint16_t> samples;  // row by row, band by band
};

// Left half one colour, right half another (bands values each).
inline Pixels TwoHalves(int width, int height, std::vector<int> left, std::vector<int> right,
                        bool sixteenBit = false) {
    // The band count comes from left alone, so right needs just as many values. An odd width gives
    // the extra column to the right: 5 / 2 is 2, so columns 0 and 1 are left, 2 to 4 right.
    Pixels pixels{width, height, static_cast<int>(left.size()), sixteenBit, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int value : x < width / 2 ? left : right)
                pixels.samples.push_back(static_cast<std::uint16_t>(value));
    return pixels;
}

enum class Encoding { Png, PngPalette, Jpeg, JpegCmyk, WebP, Gif, Bmp, Pcx };

// Encodes pixels with libvips's savers; frames > 1 makes an animation whose
// frames are stacked in pixels (the height of each is height / frames).
class ImageMaker {
public:
    ImageMaker() {
        std::string reason;
        EXPECT_NE(StartedVips(reason), nullptr) << reason;
        // RTLD_NOLOAD gives a handle only for a library that is already in the process, so this
        // has to follow StartedVips and cannot bring in a second copy.
        handle_ = dlopen("libvips.so.42", RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle_, nullptr);
    }
    ~ImageMaker() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    ImageMaker(const ImageMaker&) = delete;
    ImageMaker& operator=(const ImageMaker&) = delete;

    // The caller gets its own copy of the encoded bytes; the saver's buffer and the image are
    // released here. When saving fails the result is empty and the test is marked as failed.
    Bytes Encode(const Pixels& pixels, Encoding encoding, int frames = 1) const {
        Bytes bytes;
        VipsImage* image = Image(pixels, encoding == Encoding::JpegCmyk);
        if (image == nullptr) return bytes;
        // The savers cut a tall image into frames by this field, so it has to be set before Save:
        // 30 rows and 3 frames give a page height of 10.
        if (frames > 1)
            Call<void (*)(VipsImage*, const char*, int)>("vips_image_set_int")(image, "page-height",
                                                                               pixels.height / frames);
        void* buffer = nullptr;
        std::size_t length = 0;
        if (Save(image, encoding, &buffer, &length) == 0) {
            bytes.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
            Call<void (*)(void*)>("g_free")(buffer);
        }
        Call<void (*)(void*)>("g_object_unref")(image);
        EXPECT_FALSE(bytes.empty()) << "the test image was not encoded";
        return bytes;
    }

private:
    // Looks the name up in the loaded libvips and the libraries it depends on, which is how the g_
    // functions are found. Nothing checks Function against the real signature, so each call has to
    // spell it exactly.
    template <typename Function>
    Function Call(const char* name) const {
        return reinterpret_cast<Function>(dlsym(handle_, name));
    }

    // Returns a new reference that the caller has to drop, or null when the copy fails.
    VipsImage* Image(const Pixels& pixels, bool cmyk) const {
        // Keeps the low 8 bits of each sample, so 300 would become 44.
        std::vector<std::uint8_t> narrow(pixels.samples.begin(), pixels.samples.end());
        const void* data =
            pixels.sixteenBit ? static_cast<const void*>(pixels.samples.data()) : narrow.data();
        std::size_t size = pixels.samples.size() * (pixels.sixteenBit ? 2 : 1);
        // The _copy variant takes the pixels into memory of its own, which matters because narrow
        // is gone once this function returns.
        auto fromMemory = Call<VipsImage* (*)(const void*, size_t, int, int, int, VipsBandFormat)>(
            "vips_image_new_from_memory_copy");
        VipsImage* image = fromMemory(data, size, pixels.width, pixels.height, pixels.bands,
                                      pixels.sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        VipsInterpretation meaning =
            cmyk               ? VIPS_INTERPRETATION_CMYK
            : pixels.bands < 3 ? (pixels.sixteenBit ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                               : (pixels.sixteenBit ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
        VipsImage* copy = nullptr;
        // The interpretation is set on a second image made from the first. That one holds its own
        // reference to the first, so ours can be dropped right after. The null ends the option
        // list.
        Call<int (*)(VipsImage*, VipsImage**, ...)>("vips_copy")(image, &copy, "interpretation", meaning,
                                                                 nullptr);
        Call<void (*)(void*)>("g_object_unref")(image);
        return copy;
    }

    int Save(VipsImage* image, Encoding encoding, void** buffer, std::size_t* length) const {
        using Saver = int (*)(VipsImage*, void**, size_t*, ...);
        switch (encoding) {
            case Encoding::Png:
                return Call<Saver>("vips_pngsave_buffer")(image, buffer, length, nullptr);
            case Encoding::PngPalette:
                return Call<Saver>("vips_pngsave_buffer")(image, buffer, length, "palette", TRUE, nullptr);
            case Encoding::Jpeg:
            case Encoding::JpegCmyk:
                return Call<Saver>("vips_jpegsave_buffer")(image, buffer, length, "Q", 95, nullptr);
            case Encoding::WebP:
                return Call<Saver>("vips_webpsave_buffer")(image, buffer, length, "lossless", TRUE, nullptr);
            case Encoding::Gif:
                return Call<Saver>("vips_gifsave_buffer")(image, buffer, length, nullptr);
            case Encoding::Bmp:
                return Call<Saver>("vips_magicksave_buffer")(image, buffer, length, "format", "BMP", nullptr);
            case Encoding::Pcx:
                return Call<Saver>("vips_magicksave_buffer")(image, buffer, length, "format", "PCX", nullptr);
        }
        return -1;
    }

    void* handle_ = nullptr;
};

struct PackFile {
    std::string name;
    Bytes bytes;
};

// The entries of a pack of ../shared/packs whose names pass the test, read
// through the pack reader; none when the pack is absent.
inline std::vector<PackFile> PackEntries(const std::string& pack,
                                         const std::function<bool(const std::string&)>& wanted) {
    std::vector<PackFile> files;
    int fd = open((std::string(TESSARIN_PACKS_DIR) + "/" + pack).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return files;
    PackArchive* archive = OpenPack(fd);
    // A pack that is absent gives an empty list without complaint, but one that is there and
    // cannot be read fails the test. Only in that case is the descriptor closed here.
    if (archive == nullptr) {
        close(fd);
        ADD_FAILURE() << pack << " is not read as a pack";
        return files;
    }
    for (std::size_t i = 0; i < PackEntryCount(*archive); ++i) {
        const PackEntry& entry = PackEntryAt(*archive, i);
        if (entry.kind != PackEntryKind::File || !wanted(entry.name)) continue;
        PackFile file{entry.name, {}};
        PackReader* reader = OpenPackEntry(*archive, i);
        std::uint8_t buffer[65536];
        long n = 0;
        while (reader != nullptr && (n = ReadPackEntry(*reader, buffer, sizeof buffer)) > 0)
            file.bytes.insert(file.bytes.end(), buffer, buffer + n);
        // The loop stops at 0 for the end or below 0 for an error, and an error fails the test for
        // that entry.
        EXPECT_EQ(n, 0) << entry.name;
        ClosePackEntry(reader);
        files.push_back(std::move(file));
    }
    ClosePack(archive);
    return files;
}

// Only name is put in lower case, so end has to be lower case already: ART.ANS ends with .ans, but
// nothing ends with .ANS.
inline bool EndsWith(const std::string& name, const std::string& end) {
    if (name.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - end.size() + i])) != end[i])
            return false;
    return true;
}

// The ansilove command on the PATH; empty when there is none.
inline fs::path AnsiloveCommand() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    // The <= lets an empty part after a last colon count: "/usr/bin:" is 9 long and start reaches
    // 9. An empty part stands for the current folder.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        fs::path candidate = fs::path(folders.substr(start, end - start)) / "ansilove";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// What the ansilove command draws of bytes written to a file of this name
// (its extension chooses the format), with these options before the file.
inline Bytes AnsiloveDraws(const Bytes& bytes, const std::string& fileName,
                           std::vector<std::string> options = {}) {
    // The process number keeps test processes running side by side apart; calls within one process
    // share the folder and so must not overlap.
    fs::path folder = fs::temp_directory_path() / ("tessarin-ansilove-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path input = folder / fileName;
    fs::path output = folder / "picture.png";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool starts.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    options.insert(options.end(), {"-o", output.string(), input.string()});
    render_test::RunResult run = render_test::RunTool(AnsiloveCommand(), options);
    EXPECT_EQ(run.exitCode, 0) << fileName << ": " << run.both();
    // When no picture was written the stream fails to open and the result is empty.
    std::ifstream in(output, std::ios::binary);
    Bytes png((std::istreambuf_iterator<char>(in)), {});
    fs::remove_all(folder);
    return png;
}

}  // namespace picture_test
