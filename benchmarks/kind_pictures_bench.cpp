// The pictures of images and text-mode files made in one process, one file
// after another as a batch worker makes them, for
// benchmarks/pictures_vs_commands.py to time against vipsthumbnail and
// ansilove run as commands:
//
//   kind_pictures_bench thumbnails OUTDIR FILE...   each image's thumbnail (320 x 320 box)
//   kind_pictures_bench pictures OUTDIR FILE...     each text-mode file's picture
//   kind_pictures_bench both OUTDIR FILE...         each text-mode file's picture and its thumbnail
//
// Each result goes to OUTDIR/N-NAME.png (N its place on the line). A text
// mode file's format is taken from its extension (.xb, .bin, .adf, .idf,
// .tnd, .pcb). Prints what failed and why, then one line: "made N, failed
// N in S s".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hosts/kinds/image_picture.h"
#include "hosts/kinds/text_mode_picture.h"
#include "hosts/text/visible_name.h"

namespace {

std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::optional<TextModeFormat> FormatOfName(std::string name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    struct Known {
        const char* extension;
        TextModeFormat format;
    };
    constexpr Known known[] = {{"xb", TextModeFormat::XBin},        {"bin", TextModeFormat::Binary},
                               {"adf", TextModeFormat::ArtWorx},    {"idf", TextModeFormat::IceDraw},
                               {"tnd", TextModeFormat::TundraDraw}, {"pcb", TextModeFormat::PcBoard}};
    for (const Known& k : known)
        if (extension == k.extension) return k.format;
    return std::nullopt;
}

// The pictures of one file; their reason when they could not be made.
std::string MakePictures(const std::string& mode, const char* path, const std::string& out) {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    if (mode == "thumbnails") {
        Thumbnail thumbnail = MakeThumbnail(bytes.data(), bytes.size(), GalleryThumbnailBox);
        if (!thumbnail.reason.empty()) return thumbnail.reason;
        return WriteFile(out + ".png", thumbnail.png) ? "" : "cannot be written";
    }
    std::optional<TextModeFormat> format = FormatOfName(path);
    if (!format) return "no text-mode format has this extension";
    TextModePicture picture = DrawTextModePicture(bytes.data(), bytes.size(), *format);
    if (!picture.reason.empty()) return picture.reason;
    if (!WriteFile(out + ".png", picture.png)) return "cannot be written";
    if (mode != "both") return "";
    Thumbnail thumbnail = MakeThumbnail(picture.png.data(), picture.png.size(), GalleryThumbnailBox);
    if (!thumbnail.reason.empty()) return thumbnail.reason;
    return WriteFile(out + ".thumbnail.png", thumbnail.png) ? "" : "cannot be written";
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 4 || (mode != "thumbnails" && mode != "pictures" && mode != "both")) {
        std::fprintf(stderr, "usage: kind_pictures_bench thumbnails|pictures|both OUTDIR FILE...\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    int made = 0;
    int failed = 0;
    for (int i = 3; i < argc; ++i) {
        std::string name = std::strrchr(argv[i], '/') != nullptr ? std::strrchr(argv[i], '/') + 1 : argv[i];
        std::string out = std::string(argv[2]) + "/" + std::to_string(i - 2) + "-" + name;
        std::string reason = MakePictures(mode, argv[i], out);
        if (reason.empty()) {
            ++made;
        } else {
            ++failed;
            std::fprintf(stderr, "%s: %s\n", VisibleName(argv[i]).c_str(), VisibleName(reason).c_str());
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("made %d, failed %d in %.3f s\n", made, failed, seconds);
    return failed == 0 ? 0 : 1;
}
