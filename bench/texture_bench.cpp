// The BMP reader's throughput on a 256 x 256 24-bit file, against SDL_LoadBMP plus the
// conversion into a buffer like ours on every kind of file the reader takes, and
// LoadTextures with three real pictures (256 x 256 and two of 128 x 128, 24-bit) on the
// headless context.
#include <GL/gl.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "formats/image.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_table.h"
#include "platform/window.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "texture/texture_loading.h"

namespace {

// A directory holding the three pictures, removed when the benchmark ends.
struct PictureDirectory {
    std::string path;
    // True only when the directory and all three files exist; every benchmark that uses the
    // pictures tests it before its loop.
    bool ready = false;
};

PictureDirectory MakePictures() {
    PictureDirectory pictures;
    pictures.path = MakeTempDirectory("texture-bench");
    pictures.ready = !pictures.path.empty();
    int pattern = 1;
    for (const FigurePart& part : FIGURE_PARTS) {
        pictures.ready = pictures.ready &&
                         bmpfile::WriteFile(
                             pictures.path + "/" + part.pictureFile,
                             bmpfile::PatternBmp24(part.pictureSize, part.pictureSize, pattern++));
    }
    return pictures;
}

void RemovePictures(const PictureDirectory& pictures) {
    for (const FigurePart& part : FIGURE_PARTS) {
        std::remove((pictures.path + "/" + part.pictureFile).c_str());
    }
    rmdir(pictures.path.c_str());
}

void BM_LoadBmp24(benchmark::State& state) {
    PictureDirectory pictures = MakePictures();
    if (!pictures.ready) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    // The body's picture, the largest: pattern 1 as MakePictures wrote it.
    const FigurePart& body = FigurePartOf(SLOT_BODY);
    std::string path = pictures.path + "/" + body.pictureFile;
    long fileSize =
        static_cast<long>(bmpfile::PatternBmp24(body.pictureSize, body.pictureSize, 1).size());
    ImageBuffer* image = CreateImage(body.pictureSize, body.pictureSize);
    for (auto _ : state) {
        int result = LoadBmpImage(path, image);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
    DestroyImage(image);
    RemovePictures(pictures);
}
BENCHMARK(BM_LoadBmp24);

// One picture of each kind the reader takes, at the sizes the program reads.
struct BenchPicture {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Encodes a square picture of the given depth; with masks left empty, compression and masks keep
// the defaults of BmpFields.
std::vector<std::uint8_t> PatternBmp(int size, int bitsPerPixel, bool topDown,
                                     std::vector<std::uint32_t> masks = {}) {
    bmpfile::BmpFields f;
    f.width = size;
    // A negative height marks a BMP whose rows run from the top down, so PackRows below must get
    // the same topDown flag.
    f.height = topDown ? -size : size;
    f.bitsPerPixel = static_cast<std::uint16_t>(bitsPerPixel);
    std::vector<std::uint32_t> pixels = bmpfile::Pattern(size, size, 4);
    // Fills the palette completely, 2, 16 or 256 entries for 1, 4 or 8 bits, so that no index a
    // pixel can hold lies past its end; the mask clears the top byte of each entry.
    if (bitsPerPixel <= 8) {
        for (std::uint32_t i = 0; i < (1u << bitsPerPixel); ++i) {
            f.palette.push_back(bmpfile::PatternPixel(static_cast<int>(i), 0, 5) & 0xFFFFFF);
        }
    }
    if (!masks.empty()) {
        f.compression = 3;
        f.masks = masks;
    }
    f.pixelData = bmpfile::PackRows(pixels, size, size, bitsPerPixel, topDown);
    return bmpfile::EncodeBmp(f);
}

// The position in this table is the benchmark argument, so a new entry also needs a wider
// DenseRange in both registrations. The pictures are encoded once, on the first call, which comes
// before any timed loop.
const std::vector<BenchPicture>& BenchPictures() {
    static const std::vector<BenchPicture> pictures = {
        {"rgb24_256", bmpfile::PatternBmp24(256, 256, 1)},
        {"rgb24_128", bmpfile::PatternBmp24(128, 128, 2)},
        {"rgb24_256_topdown", bmpfile::PatternBmp24(256, 256, 1, true)},
        {"rgb32_256", PatternBmp(256, 32, false)},
        {"rgb32_bitfields_256", PatternBmp(256, 32, false, {0xFF0000, 0xFF00, 0xFF})},
        {"rgb16_555_256", PatternBmp(256, 16, false)},
        {"rgb16_565_256", PatternBmp(256, 16, false, {0xF800, 0x07E0, 0x001F})},
        {"pal8_256", PatternBmp(256, 8, false)},
        {"pal4_256", PatternBmp(256, 4, false)},
        {"pal1_256", PatternBmp(256, 1, false)},
    };
    return pictures;
}

// The picture of the benchmark's argument, written to a file of its own.
std::string WriteBenchPicture(benchmark::State& state, std::string& folder) {
    const BenchPicture& picture = BenchPictures()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(picture.name);
    folder = MakeTempDirectory("texture-bench");
    const std::string path = folder + "/picture.bmp";
    if (folder.empty() || !bmpfile::WriteFile(path, picture.bytes)) {
        state.SkipWithError("cannot write the picture");
        return std::string();
    }
    return path;
}

void RemoveBenchPicture(const std::string& folder) {
    std::remove((folder + "/picture.bmp").c_str());
    rmdir(folder.c_str());
}

void BM_LoadBmp(benchmark::State& state) {
    std::string folder;
    const std::string path = WriteBenchPicture(state, folder);
    if (path.empty()) {
        return;
    }
    ImageBuffer* image = CreateImage(256, 256);
    for (auto _ : state) {
        int result = LoadBmpImage(path, image);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    DestroyImage(image);
    RemoveBenchPicture(folder);
}
BENCHMARK(BM_LoadBmp)->DenseRange(0, 9);

// What SDL offers instead: SDL_LoadBMP, then a conversion to 0xAARRGGBB pixels, copied
// into the top-left corner of a buffer like the program's.
void BM_SdlLoadBmp(benchmark::State& state) {
    std::string folder;
    const std::string path = WriteBenchPicture(state, folder);
    if (path.empty()) {
        return;
    }
    ImageBuffer* image = CreateImage(256, 256);
    for (auto _ : state) {
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        // Conversion is skipped when loading failed, so the single null test below covers both
        // steps.
        SDL_Surface* converted =
            loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        // The error text is read before anything else calls SDL, and SDL_FreeSurface accepts null.
        // Leaving by break rather than return still reaches the cleanup after the loop.
        if (converted == nullptr) {
            state.SkipWithError(SDL_GetError());
            SDL_FreeSurface(loaded);
            break;
        }
        // Clips to the smaller of the two: a 128 x 128 picture copies 128 rows of 128 pixels and
        // leaves the rest of the buffer alone.
        const int columns = std::min(converted->w, image->width);
        const int rows = std::min(converted->h, image->height);
        for (int y = 0; y < rows; ++y) {
            // Copied row by row because the strides differ: pitch counts bytes, image->width
            // counts pixels. For rgb24_128, row 1 lands at pixel 256 and takes 512 bytes.
            std::memcpy(image->pixels + y * image->width,
                        static_cast<const std::uint8_t*>(converted->pixels) + y * converted->pitch,
                        static_cast<std::size_t>(columns) * 4);
        }
        // Both surfaces are made anew in each iteration, so their release belongs to the measured
        // cost.
        SDL_FreeSurface(converted);
        SDL_FreeSurface(loaded);
        benchmark::ClobberMemory();
    }
    DestroyImage(image);
    RemoveBenchPicture(folder);
}
BENCHMARK(BM_SdlLoadBmp)->DenseRange(0, 9);

void BM_LoadTextures(benchmark::State& state) {
    // Comes first because the texture calls below need a current GL context.
    OpenWindow();
    PictureDirectory pictures = MakePictures();
    if (!pictures.ready) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    for (auto _ : state) {
        LoadTexturesFrom(pictures.path);
        // GL may queue the uploads; waiting here keeps their completion inside the measured time.
        glFinish();
        // Takes the deletion off the clock; it covers three consecutive ids starting at SLOT_BODY.
        state.PauseTiming();
        // The program keeps its textures for good; a benchmark must not pile them up.
        glDeleteTextures(3, &textureIds[SLOT_BODY]);
        state.ResumeTiming();
    }
    RemovePictures(pictures);
}
BENCHMARK(BM_LoadTextures)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
