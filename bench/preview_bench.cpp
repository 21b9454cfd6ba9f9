// scene-preview's loop from a save to the screen, on the headless context: a picture of
// the figure saved into a watched folder, then frames as the preview runs them (the
// frame, then the preview's step) until the first frame drawn with the new figure has
// been presented and finished. Saved by rename, as the tools and the Blender add-on
// save, the file is taken as soon as it lands; written in place, it must rest first.
// Each repetition is one save; the median of 20 is the figure that counts.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "mesh/figure_parts.h"
#include "platform/headless_host.h"
#include "tests/support/files.h"
#include "tools/preview/checked_reload.h"
#include "tools/preview/preview_loop.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The scene as the preview shows it, on a copy of the default folder; made once.
struct Bench {
    bool started = false;
    std::string folder;
    PreviewLoop loop;
    double simulatedClock = 1000.0;
    std::string pictures[2]; // the body's picture, and the same with other colours
    int saves = 0;
};

Bench bench;

void NextFrame() {
    // One simulation step a frame, the dearest case; a reset now and then changes nothing.
    bench.simulatedClock += 0.0250001;
    SetHeadlessClock(bench.simulatedClock);
    RunFrame();
}

void StartBench() {
    if (bench.started) {
        return;
    }
    bench.started = true;
    bench.folder = MakeTempDirectory("scene-preview-bench");
    for (const char* name : FIGURE_FILES) {
        CopyFile(std::string(SCENE_BIN_DIR) + "/" + name, bench.folder + "/" + name);
    }
    bench.pictures[0] = ReadWholeFile(bench.folder + "/pop_body.bmp");
    bench.pictures[1] = bench.pictures[0];
    // Past the headers: the pixels' bytes turned over, a picture as big as the first.
    for (std::size_t i = 1024; i < bench.pictures[1].size(); i++) {
        bench.pictures[1][i] = static_cast<char>(~bench.pictures[1][i]);
    }
    SetHeadlessClock(bench.simulatedClock);
    OpenSceneView();
    ReloadFigureChecked(bench.folder);
    SetRenderState();
    StartPreviewLoop(bench.loop, bench.folder, Now());
    RunFrame();
}

// Frames as the preview runs them until the first one with the new figure is on the
// screen; the seconds from since to then.
double FramesUntilShown(double since) {
    bool swapped = false;
    for (;;) {
        NextFrame();
        if (swapped) {
            glFinish();
            return Now() - since;
        }
        CheckResult result;
        swapped = StepPreviewLoop(bench.loop, Now(), result) == PreviewNews::Loaded;
    }
}

void Save(benchmark::State& state, bool byRename) {
    StartBench();
    const std::string path = bench.folder + "/pop_body.bmp";
    for (auto _ : state) {
        const std::string& bytes = bench.pictures[++bench.saves % 2];
        double since = 0.0;
        if (byRename) {
            const std::string beside = path + ".saving";
            WriteWholeFile(beside, bytes);
            since = Now();
            std::rename(beside.c_str(), path.c_str());
        } else {
            since = Now();
            WriteWholeFile(path, bytes);
        }
        state.SetIterationTime(FramesUntilShown(since));
    }
}

double Longest(const std::vector<double>& times) {
    return *std::max_element(times.begin(), times.end());
}

// One save a repetition, twenty of them: their median, mean and longest.
void TwentySaves(benchmark::internal::Benchmark* saves) {
    saves->UseManualTime()
        ->Iterations(1)
        ->Repetitions(20)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("max", Longest)
        ->Unit(benchmark::kMillisecond);
}

void BM_SavedByRenameToTheFirstFrame(benchmark::State& state) {
    Save(state, true);
}
BENCHMARK(BM_SavedByRenameToTheFirstFrame)->Apply(TwentySaves);

void BM_WrittenInPlaceToTheFirstFrame(benchmark::State& state) {
    Save(state, false);
}
BENCHMARK(BM_WrittenInPlaceToTheFirstFrame)->Apply(TwentySaves);

} // namespace

BENCHMARK_MAIN();
