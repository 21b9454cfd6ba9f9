// The frame loop: scene resets, the fixed 25 ms simulation step, the camera, the
// caption report and the quit test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame_loop.h"

// The frame loop's fixed periods: the simulation step, and the
// scene's reset, which comes when more than RESET_PERIOD seconds have passed.
constexpr double STEP_LENGTH = 0.025;
constexpr double RESET_PERIOD = 30.0;
// A scripted clock (the held build's, scene-capture's, the tests') reads a hair more
// than one step past the loop's step clock, so that every frame takes exactly one step.
constexpr double STEP_MARGIN = 0.000001;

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

// What scene-preview adds to the loop. The program leaves all of it at its zero state,
// in which the loop behaves exactly as without it.
struct LoopControls {
    // Frozen: a simulation step still moves the camera by the held keys, but the phases
    // do not advance, stepTaken stays false (no bounce) and the scene's age holds at
    // frozenAge, so the 30 s reset waits. Set through FreezeScene.
    bool frozen;
    double frozenAge; // seconds since the last reset when the scene was frozen
    // Every scene reset seeds the crowd from heldSeed instead of the clock.
    bool seedHeld;
    double heldSeed;
    // Put behind every frame-rate report in the caption.
    std::string captionTail;
    // The key entry that the last frame's quit test took ("" when the queue was empty).
    std::string lastEntry;
};

extern LoopControls loopControls;

// Freezes or thaws the animation; the scene's age is held from now on while frozen.
void FreezeScene(bool frozen);

// Sets the caption to the report of the last frame drawn: "Scene triangles=<its
// count> fps=<the last rate reported>", then loopControls.captionTail.
void ShowReportCaption(const LoopState& state);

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
