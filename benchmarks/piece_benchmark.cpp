// The whole piece's cost beside the program's own view, file for file: for
// each folder of art, every file's whole piece (the program's walks with the
// draw record on, the grid, the 4-bit PNG) against the picture the plain
// batch export makes of it (the program's normal view, cropped, 8-bit PNG),
// and the same whole pictures encoded at 8 bits a pixel for their size; and
// the gallery's thumbnail run alone against the same run giving the whole
// piece too (the draw record on, PieceOfSmallView).
//
// Folders: ../shared/samples, and the one TESSARIN_PIECE_CORPUS names (for
// instance the ANSI entries of the packs, which benchmarks/piece_cost.sh
// unpacks there). Counters per file: ms, and the PNG's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/piece/piece_renderer.h"
#include "hosts/png/png_file.h"
#include "hosts/render/picture_renderer.h"

namespace {

namespace fs = std::filesystem;

struct ArtFile {
    std::string path;
    std::string bytes;
};

std::vector<ArtFile> FilesOf(const std::string& folder) {
    std::vector<ArtFile> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error) || entry.path().string().size() > 255) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().string(), std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return files;
}

void SetPerFile(benchmark::State& state, std::size_t files, double pngBytes) {
    state.counters["files"] = static_cast<double>(files);
    state.counters["per_file"] =
        benchmark::Counter(static_cast<double>(files),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["png_bytes_per_file"] = pngBytes / static_cast<double>(files);
}

void WholePieces(benchmark::State& state, const std::vector<ArtFile>* files) {
    PieceRenderer renderer;
    double pngBytes = 0;
    for (auto _ : state) {
        pngBytes = 0;
        for (const ArtFile& file : *files) {
            WholePicture whole = PictureOfPiece(renderer.Render(file.bytes));
            pngBytes += static_cast<double>(whole.picture.png.size() + whole.thumbnail.png.size());
        }
    }
    SetPerFile(state, files->size(), pngBytes);
}

// The walks and the grid alone, without the picture.
void WholePieceCells(benchmark::State& state, const std::vector<ArtFile>* files) {
    PieceRenderer renderer;
    for (auto _ : state)
        for (const ArtFile& file : *files) benchmark::DoNotOptimize(renderer.Render(file.bytes).grid.rows);
    SetPerFile(state, files->size(), 0);
}

// The same pictures at 8 bits a pixel: the scanlines widened, then encoded.
void WholePieces8Bit(benchmark::State& state, const std::vector<ArtFile>* files) {
    PieceRenderer renderer;
    std::uint8_t palette[256][3] = {};
    PiecePalette(reinterpret_cast<std::uint8_t(*)[3]>(palette));
    double pngBytes = 0;
    for (auto _ : state) {
        pngBytes = 0;
        for (const ArtFile& file : *files) {
            const WholePiece& piece = renderer.Render(file.bytes);
            int width = 0;
            int height = 0;
            const std::uint8_t* packed = PieceScanlines(piece.grid, piece.layout, width, height);
            std::size_t packedStride = Png4BitStride(width);
            std::size_t stride = static_cast<std::size_t>(width) + 1;
            std::vector<std::uint8_t> wide(stride * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint8_t byte = packed[packedStride * y + 1 + x / 2];
                    wide[stride * y + 1 + x] = x % 2 ? byte & 0x0F : byte >> 4;
                }
            std::vector<std::uint8_t> png;
            EncodePngPalettedScanlines(width, height, wide.data(), palette, png);
            pngBytes += static_cast<double>(png.size());
        }
    }
    SetPerFile(state, files->size(), pngBytes);
}

// The gallery's thumbnail run (the small view, cropped) alone, and with the
// draw record on and the whole piece taken from it (PieceOfSmallView; a
// file whose walk is not the piece's gets walks of its own).
void Thumbnails(benchmark::State& state, const std::vector<ArtFile>* files, bool withPiece) {
    PictureRenderer renderer;
    PieceRenderer pieces;
    std::vector<std::uint8_t> room(DrawRecordRoom);
    DrawRecord record{};
    PictureOptions small;
    small.mode = "small";
    small.hasMode = true;
    small.crop = true;
    if (withPiece) small.drawRecord = &record;
    WholePiece fromThumbnail;
    double pngBytes = 0;
    int ownWalks = 0;
    for (auto _ : state) {
        pngBytes = 0;
        ownWalks = 0;
        for (const ArtFile& file : *files) {
            record = {room.data(), room.size(), 0, 0};
            pngBytes += static_cast<double>(renderer.Render(file.path, small).png.size());
            if (!withPiece) continue;
            const WholePiece* piece = &fromThumbnail;
            if (!PieceOfSmallView(file.bytes, record, fromThumbnail)) {
                piece = &pieces.Render(file.bytes);
                ++ownWalks;
            }
            WholePicture whole = PictureOfPiece(*piece);
            pngBytes += static_cast<double>(whole.picture.png.size() + whole.thumbnail.png.size());
        }
    }
    SetPerFile(state, files->size(), pngBytes);
    state.counters["own_walks"] = ownWalks;
}

void ProgramViews(benchmark::State& state, const std::vector<ArtFile>* files) {
    PictureRenderer renderer;
    PictureOptions options;
    options.crop = true;
    double pngBytes = 0;
    for (auto _ : state) {
        pngBytes = 0;
        for (const ArtFile& file : *files)
            pngBytes += static_cast<double>(renderer.Render(file.path, options).png.size());
    }
    SetPerFile(state, files->size(), pngBytes);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::vector<std::pair<std::string, std::vector<ArtFile>>> corpora;
    corpora.emplace_back("samples", FilesOf(TESSARIN_SAMPLES_DIR));
    if (const char* corpus = std::getenv("TESSARIN_PIECE_CORPUS"))
        corpora.emplace_back(fs::path(corpus).filename().string(), FilesOf(corpus));
    for (const auto& [label, files] : corpora) {
        if (files.empty()) {
            std::fprintf(stderr, "no files for %s\n", label.c_str());
            continue;
        }
        benchmark::RegisterBenchmark(("WholePiece/" + label).c_str(), WholePieces, &files)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("WholePieceCells/" + label).c_str(), WholePieceCells, &files)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("WholePiece8Bit/" + label).c_str(), WholePieces8Bit, &files)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ProgramView/" + label).c_str(), ProgramViews, &files)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Thumbnail/" + label).c_str(), Thumbnails, &files, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ThumbnailAndPiece/" + label).c_str(), Thumbnails, &files, true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
