// PNG files of the display: 8-bit RGB, 8-bit paletted, or 4-bit paletted
// (16 colours, two pixels a byte). Every row is
// stored unfiltered (filter type 0, which suits pictures of flat colour
// cells) and the image data is one zlib stream made by ISA-L's igzip at its
// level 1, fast on long runs of one colour (4-bit pictures at its level 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Working memory that is written before it is read, so it is never cleared:
// its pages are touched only as far as they are used.
struct UncheckedBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::uint8_t* Reserve(std::size_t count) {
        if (count > size) {
            bytes.reset(new std::uint8_t[count]);
            size = count;
        }
        return bytes.get();
    }
};

// A scanline is a row as the PNG holds it before compression: the filter
// type byte (0, none) and then the row's pixels.
inline constexpr std::uint8_t PngFilterNone = 0;

// Encodes into png (replacing what it held). False when the compressor
// fails. RGB rows are width * 3 bytes; paletted scanlines are 1 + width
// bytes (palette indices, with a palette of 256 entries).
bool EncodePngRgb(int width, int height, const std::uint8_t* rgb, std::vector<std::uint8_t>& png);
bool EncodePngPalettedScanlines(int width, int height, const std::uint8_t* scanlines,
                                const std::uint8_t palette[256][3], std::vector<std::uint8_t>& png);
// 4-bit scanlines are 1 + (width + 1) / 2 bytes: two pixels a byte, the
// left one in the high nibble, with a palette of 16 entries.
inline std::size_t Png4BitStride(int width) { return 1 + (static_cast<std::size_t>(width) + 1) / 2; }
bool EncodePng4BitScanlines(int width, int height, const std::uint8_t* scanlines,
                            const std::uint8_t palette[16][3], std::vector<std::uint8_t>& png);

bool WritePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb);
