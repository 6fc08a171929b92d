#include "hosts/png/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

bool WritePng(std::FILE* file, int width, int height, const std::uint8_t* rows, int bytesPerPixel,
              const std::uint8_t (*palette)[3]) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    if (palette != nullptr) {
        for (int i = 0; i < 256; ++i) colors[i] = {palette[i][0], palette[i][1], palette[i][2]};
        png_set_PLTE(png, info, colors, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * width * bytesPerPixel));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace

bool WritePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = WritePng(file, width, height, rgb, 3, nullptr);
    return std::fclose(file) == 0 && written;
}

bool WritePngPaletted(std::FILE* file, int width, int height, const std::uint8_t* indices,
                      const std::uint8_t palette[256][3]) {
    return WritePng(file, width, height, indices, 1, palette);
}
