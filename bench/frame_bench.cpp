// One frame of the loop beside an empty frame (clear + present) on the same
// headless context, and the heap allocations a frame makes, counted by a
// replacement operator new.
// The replacement new and delete pair malloc with free, which GCC cannot see
// through when it inlines library code.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/headless_host.h"
#include "platform/window.h"

namespace {

std::atomic<long> allocationCount{0};

} // namespace

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

double simulatedClock = 1000.0;

// Every frame takes one simulation step, the dearest case; the clock never runs
// 30 s past a reset within a benchmark repetition, so no reset interferes.
void StartScene() {
    SetHeadlessClock(simulatedClock);
    StartUp();
    RunFrame();
}

void NextFrameClock() {
    simulatedClock += 0.0250001;
    if (simulatedClock > 1000.0 + 29.0) {
        simulatedClock = 1000.0; // and force a fresh reset below
        loopState.firstFrame = true;
    }
    SetHeadlessClock(simulatedClock);
}

void BM_RunFrame(benchmark::State& state) {
    StartScene();
    for (auto _ : state) {
        NextFrameClock();
        RunFrame();
    }
    glFinish();
}
BENCHMARK(BM_RunFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EmptyFrame(benchmark::State& state) {
    StartScene();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        PresentFrame();
    }
    glFinish();
}
BENCHMARK(BM_EmptyFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Allocations in the 255 frames between two reports, and in a frame that reports.
void BM_AllocationsPerFrame(benchmark::State& state) {
    StartScene();
    long quietFrames = 0, quietAllocations = 0, reportFrames = 0, reportAllocations = 0;
    for (auto _ : state) {
        NextFrameClock();
        long before = allocationCount.load();
        RunFrame();
        long made = allocationCount.load() - before;
        if (loopState.frameCounter == 0) {
            reportFrames++;
            reportAllocations += made;
        } else {
            quietFrames++;
            quietAllocations += made;
        }
    }
    state.counters["allocs_per_frame"] =
        quietFrames > 0 ? static_cast<double>(quietAllocations) / quietFrames : 0.0;
    state.counters["allocs_per_report_frame"] =
        reportFrames > 0 ? static_cast<double>(reportAllocations) / reportFrames : 0.0;
}
BENCHMARK(BM_AllocationsPerFrame)->Iterations(2048)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
