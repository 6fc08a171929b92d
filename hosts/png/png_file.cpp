#include "hosts/png/png_file.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t ColorTypeRgb = 2;
constexpr std::uint8_t ColorTypePalette = 3;

// The compressor's working memory and output, and the scanlines of RGB
// rows, kept per thread from one picture to the next.
struct Scratch {
    UncheckedBuffer level;
    UncheckedBuffer scanlines;
    UncheckedBuffer compressed;
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// PNG integers are big-endian, so the highest byte goes first: 768 becomes 0, 0, 3, 0.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
                 std::size_t size) {
    PutBig32(out, static_cast<std::uint32_t>(size));
    // An index rather than a pointer, because the inserts that follow may move the vector's
    // storage.
    std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    // The CRC covers the type and the data but not the length field, hence size + 4 from typeAt;
    // for the empty IEND it covers the four type letters alone.
    PutBig32(out, crc32_gzip_refl(0, &out[typeAt], size + 4));
}

// The zlib stream of the scanlines into scratch.compressed at igzip's level
// 0 or 1; 0 on failure.
std::size_t Compress(Scratch& scratch, const std::uint8_t* scanlines, std::size_t size, int level) {
    // Incompressible data grows by a little over 1 byte per 8 KB.
    std::size_t room = size + size / 1000 + 1024;
    std::uint8_t* out = scratch.compressed.Reserve(room);
    // The stream's fields before its large buffers are cleared first: the
    // initialisation leaves some of them (the history size among them) as
    // they were, and the output would depend on them.
    isal_zstream stream;
    std::memset(static_cast<void*>(&stream), 0,
                offsetof(isal_zstream, internal_state) + offsetof(isal_zstate, buffer));
    isal_deflate_stateless_init(&stream);
    stream.level = static_cast<std::uint32_t>(level);
    if (level == 1) {
        stream.level_buf = scratch.level.Reserve(ISAL_DEF_LVL1_MIN);
        stream.level_buf_size = ISAL_DEF_LVL1_MIN;
    }
    stream.gzip_flag = IGZIP_ZLIB;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = const_cast<std::uint8_t*>(scanlines);
    stream.avail_in = static_cast<std::uint32_t>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<std::uint32_t>(room);
    if (isal_deflate_stateless(&stream) != COMP_OK) return 0;
    return stream.total_out;
}

// The PNG of scanlines of stride bytes each: bitDepth bits a sample, RGB
// without a palette, else paletteSize palette entries. The 4-bit pictures
// (the whole pieces, eight times the pixels of the program's view) are
// compressed at level 0, twice as fast for a quarter more bytes.
bool EncodeScanlines(int width, int height, std::size_t stride, int bitDepth, const std::uint8_t* scanlines,
                     const std::uint8_t (*palette)[3], int paletteSize, std::vector<std::uint8_t>& png) {
    Scratch& scratch = ThreadScratch();
    std::size_t size =
        Compress(scratch, scanlines, stride * static_cast<std::size_t>(height), bitDepth == 4 ? 0 : 1);
    if (size == 0) return false;

    png.assign(Signature, Signature + sizeof Signature);
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = static_cast<std::uint8_t>(bitDepth);  // compression, filter and interlace methods 0
    header[9] = palette != nullptr ? ColorTypePalette : ColorTypeRgb;
    AppendChunk(png, "IHDR", header, sizeof header);
    if (palette != nullptr)
        AppendChunk(png, "PLTE", &palette[0][0], static_cast<std::size_t>(paletteSize) * 3);
    AppendChunk(png, "IDAT", scratch.compressed.bytes.get(), size);
    AppendChunk(png, "IEND", nullptr, 0);
    return true;
}

}  // namespace

bool EncodePngRgb(int width, int height, const std::uint8_t* rgb, std::vector<std::uint8_t>& png) {
    std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::uint8_t* scanlines =
        ThreadScratch().scanlines.Reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = &scanlines[(stride + 1) * y];
        line[0] = PngFilterNone;
        std::memcpy(line + 1, rgb + stride * y, stride);
    }
    return EncodeScanlines(width, height, stride + 1, 8, scanlines, nullptr, 0, png);
}

bool EncodePngPalettedScanlines(int width, int height, const std::uint8_t* scanlines,
                                const std::uint8_t palette[256][3], std::vector<std::uint8_t>& png) {
    return EncodeScanlines(width, height, static_cast<std::size_t>(width) + 1, 8, scanlines, palette, 256,
                           png);
}

bool EncodePng4BitScanlines(int width, int height, const std::uint8_t* scanlines,
                            const std::uint8_t palette[16][3], std::vector<std::uint8_t>& png) {
    return EncodeScanlines(width, height, Png4BitStride(width), 4, scanlines, palette, 16, png);
}

bool WritePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    std::vector<std::uint8_t> png;
    if (!EncodePngRgb(width, height, rgb, png)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the test so that the file is closed even after a short write; a
    // failure while its buffer is flushed counts as a failed write too.
    return std::fclose(file) == 0 && written;
}
