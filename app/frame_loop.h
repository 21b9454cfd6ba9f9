// The frame loop: scene resets, the fixed 25 ms simulation step, the camera, the
// caption report and the quit test.
#pragma once

#include <cstdint>

#include "platform/frame_loop.h"

struct LoopState {
    bool firstFrame;
    double stepClock;
    double rateClock;
    double resetClock;
    int frameCounter; // 0 to 255
    float cameraX;
    float cameraZ;
    float cameraPhase;
    float swayPhase;
    float spinPhase;
    float armPhase;
    std::int32_t trianglesDrawn;
    bool stepTaken;
    std::int32_t frameRate;
};

extern LoopState loopState;

// One pass of the loop; false when the quit test took Escape or a close request.
bool RunFrame();

// RunFrame until it returns false, then close and exit with code 0, in the system's
// outer loop (platform/frame_loop.h): a plain loop on the desktop, one frame per
// browser frame in the browser. Only the program calls it, so that tests and tools,
// which drive RunFrame themselves, link no outer loop.
[[noreturn]] inline void RunFrameLoop() {
    RunFrames(RunFrame);
}

// The reported rate for 256 frames presented in elapsed seconds: the floor of
// 256 / elapsed, or the largest 32-bit value when the time is not positive or
// the rate does not fit.
std::int32_t FrameRateOf(double elapsed);
