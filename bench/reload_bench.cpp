// A figure maker's reload of the default figure on the headless context: the check's one
// read of the six files swapped into the scene, against the check followed by a second
// load of the same files through the program's loaders (the way a reload went before the
// load took what the check read).
#include <string>

#include <benchmark/benchmark.h>

#include "app/figure_reload.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "platform/window.h"
#include "texture/texture_loading.h"
#include "tools/check/asset_check.h"
#include "tools/preview/checked_reload.h"

namespace {

void BM_ReloadOneRead(benchmark::State& state) {
    OpenWindow();
    for (auto _ : state) {
        const CheckResult result = ReloadFigureChecked(SCENE_BIN_DIR);
        benchmark::DoNotOptimize(result.problems);
    }
    FreeFigure();
}
BENCHMARK(BM_ReloadOneRead)->Unit(benchmark::kMillisecond);

void BM_ReloadCheckThenLoadAgain(benchmark::State& state) {
    OpenWindow();
    const std::string folder = SCENE_BIN_DIR;
    for (auto _ : state) {
        FreeFigure();
        const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
        benchmark::DoNotOptimize(result.problems);
        LoadTexturesFrom(folder);
        for (const FigurePart& part : FIGURE_PARTS) {
            LoadMeshFromPath(JoinPath(folder, part.meshFile), part.slot, nullptr);
        }
        ScaleMeshes();
    }
    FreeFigure();
}
BENCHMARK(BM_ReloadCheckThenLoadAgain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
