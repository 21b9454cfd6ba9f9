// The BMP reader's throughput on a 256 x 256 24-bit file, and LoadTextures with three
// real pictures (256 x 256 and two of 128 x 128, 24-bit) on the headless context.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "mesh/mesh_table.h"
#include "platform/image.h"
#include "platform/window.h"
#include "tests/unit/support/bmp_file.h"
#include "texture/texture_loading.h"

namespace {

// A directory holding the three pictures, removed when the benchmark ends.
struct PictureDirectory {
    std::string path;
    bool ready = false;
};

PictureDirectory MakePictures() {
    PictureDirectory pictures;
    pictures.path = bmpfile::MakeTempDirectory("texture-bench");
    pictures.ready =
        !pictures.path.empty() &&
        bmpfile::WriteFile(pictures.path + "/pop_body.bmp", bmpfile::PatternBmp24(256, 256, 1)) &&
        bmpfile::WriteFile(pictures.path + "/pop_hair.bmp", bmpfile::PatternBmp24(128, 128, 2)) &&
        bmpfile::WriteFile(pictures.path + "/pop_face.bmp", bmpfile::PatternBmp24(128, 128, 3));
    return pictures;
}

void RemovePictures(const PictureDirectory& pictures) {
    for (const char* name : {"pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"}) {
        std::remove((pictures.path + "/" + name).c_str());
    }
    rmdir(pictures.path.c_str());
}

void BM_LoadBmp24(benchmark::State& state) {
    PictureDirectory pictures = MakePictures();
    if (!pictures.ready) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    std::string path = pictures.path + "/pop_body.bmp";
    long fileSize = static_cast<long>(bmpfile::PatternBmp24(256, 256, 1).size());
    ImageBuffer* image = CreateImage(256, 256);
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

void BM_LoadTextures(benchmark::State& state) {
    OpenWindow();
    PictureDirectory pictures = MakePictures();
    if (!pictures.ready) {
        state.SkipWithError("cannot write the pictures");
        return;
    }
    for (auto _ : state) {
        LoadTexturesFrom(pictures.path);
        glFinish();
        state.PauseTiming();
        // The program keeps its textures for good; a benchmark must not pile them up.
        glDeleteTextures(3, &textureIds[SLOT_BODY]);
        state.ResumeTiming();
    }
    RemovePictures(pictures);
}
BENCHMARK(BM_LoadTextures)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
