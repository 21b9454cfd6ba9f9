// The heap as the hosts set it up: in steady running a frame keeps the memory that its
// draws free, instead of handing it back to the system and faulting it in again.
#include <sys/resource.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/headless_host.h"

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Frames of the default scene, each one simulation step after the last.
void RunFrames(int count) {
    for (int k = 0; k < count; ++k) {
        SetHeadlessClock(loopState.stepClock + 0.025001);
        RunFrame();
    }
}

TEST(Heap, SteadyFramesFaultInNoFreedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator is not glibc's";
#endif
    SetHeadlessClock(1000.0);
    StartUp();
    RunFrame();
    // The figures fall in and settle; the heap reaches the frame's peak.
    RunFrames(200);
    constexpr int FRAMES = 100;
    const long before = MinorFaults();
    RunFrames(FRAMES);
    const double perFrame = static_cast<double>(MinorFaults() - before) / FRAMES;
    std::printf("minor page faults a frame: %.1f\n", perFrame);
    // With glibc's default trim threshold a frame faults in hundreds of pages (about
    // 30 trims of some 900 kB each); with it kept, a handful.
    EXPECT_LT(perFrame, 100.0);
}

} // namespace
