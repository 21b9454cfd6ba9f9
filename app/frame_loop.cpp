// The frame loop: a scene reset every 30 s, at most one 25 ms simulation step per
// frame, the camera in the projection matrix, the crowd, present, the caption
// report every 256 frames and the quit test.
#include "app/frame_loop.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/crowd.h"
#include "figure/figure_facts.h"
#include "platform/clock.h"
#include "platform/key_queue.h"
#include "platform/window.h"

LoopState loopState;
LoopControls loopControls;

constexpr double CAMERA_SPEED = 0.05;
constexpr double CAMERA_PHASE_STEP = 0.01, SWAY_PHASE_STEP = 0.05, SPIN_PHASE_STEP = 0.03,
                 ARM_PHASE_STEP = 0.12;
constexpr double CAMERA_BASE_X = -0.3, CAMERA_BASE_Y = -0.5;
constexpr double CAMERA_SWAY_DEPTH = 0.4, CAMERA_SWAY_YAW = 3.0;
constexpr int REPORT_PERIOD = 256;
constexpr int KEY_UP = SCAN_CODE_UP, KEY_DOWN = SCAN_CODE_DOWN, KEY_LEFT = SCAN_CODE_LEFT,
              KEY_RIGHT = SCAN_CODE_RIGHT;

namespace {

// A stored single-precision value plus a double increment, rounded once.
float Advance(float value, double increment) {
    return static_cast<float>(static_cast<double>(value) + increment);
}

} // namespace

// 256 frames over the elapsed time, floored. A time that the clock could not
// resolve (zero, negative or not a number) and a rate beyond 32 bits both show
// the largest 32-bit rate instead of dividing by zero or overflowing.
std::int32_t FrameRateOf(double elapsed) {
    constexpr std::int32_t FASTEST = std::numeric_limits<std::int32_t>::max();
    if (!(elapsed > 0.0)) {
        return FASTEST;
    }
    double rate = std::floor(REPORT_PERIOD / elapsed);
    if (!(rate < 2147483648.0)) {
        return FASTEST;
    }
    return static_cast<std::int32_t>(rate);
}

namespace {

void ResetScene(LoopState& state) {
    state.firstFrame = false;
    double reading = ReadClock();
    state.stepClock = reading;
    state.rateClock = reading;
    state.resetClock = reading;
    state.frameCounter = 0;
    state.cameraX = 0.0f;
    state.cameraZ = 4.0f;
    state.cameraPhase = 0.0f;
    state.swayPhase = 0.0f;
    state.spinPhase = 0.0f;
    state.armPhase = 0.0f;
    if (loopControls.seedHeld) {
        ResetCrowdFrom(loopControls.heldSeed);
    } else {
        ResetCrowd();
    }
}

void TakeSimulationStep(LoopState& state) {
    // Advanced by the step length, not set to the clock, so a slow frame's
    // backlog is worked off one step per frame.
    state.stepClock += STEP_LENGTH;
    if (IsKeyHeld(KEY_UP)) {
        state.cameraZ = Advance(state.cameraZ, CAMERA_SPEED);
    }
    if (IsKeyHeld(KEY_DOWN)) {
        state.cameraZ = Advance(state.cameraZ, -CAMERA_SPEED);
    }
    if (IsKeyHeld(KEY_LEFT)) {
        state.cameraX = Advance(state.cameraX, CAMERA_SPEED);
    }
    if (IsKeyHeld(KEY_RIGHT)) {
        state.cameraX = Advance(state.cameraX, -CAMERA_SPEED);
    }
    // Frozen, the camera keys still act but the animation stands still.
    if (loopControls.frozen) {
        return;
    }
    state.cameraPhase = Advance(state.cameraPhase, CAMERA_PHASE_STEP);
    state.swayPhase = Advance(state.swayPhase, SWAY_PHASE_STEP);
    state.spinPhase = Advance(state.spinPhase, SPIN_PHASE_STEP);
    state.armPhase = Advance(state.armPhase, ARM_PHASE_STEP);
    state.stepTaken = true;
}

// The camera lives in the projection matrix: perspective, then the swaying
// translation, then the yaw; the model-view matrix carries only the figures.
void PlaceCamera(const LoopState& state) {
    double sway = std::sin(static_cast<double>(state.cameraPhase));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.3333333333333333, 0.1, 100.0);
    glTranslatef(static_cast<float>(static_cast<double>(state.cameraX) + CAMERA_BASE_X),
                 static_cast<float>(CAMERA_BASE_Y),
                 static_cast<float>(static_cast<double>(state.cameraZ) + CAMERA_SWAY_DEPTH * sway));
    glRotatef(static_cast<float>(CAMERA_SWAY_YAW * sway), 0.0f, 1.0f, 0.0f);
}

} // namespace

// "Scene triangles=<count> fps=<rate>" and the tail, built in place without allocating.
void ShowReportCaption(const LoopState& state) {
    char caption[128] = "Scene triangles=";
    char* end = caption + sizeof "Scene triangles=" - 1;
    char* limit = caption + sizeof caption;
    end = std::to_chars(end, limit, state.trianglesDrawn).ptr;
    for (const char* text = " fps="; *text != '\0'; ++text) {
        *end++ = *text;
    }
    end = std::to_chars(end, limit, state.frameRate).ptr;
    for (char c : loopControls.captionTail) {
        if (end == limit) {
            break;
        }
        *end++ = c;
    }
    SetCaption(std::string_view(caption, static_cast<std::size_t>(end - caption)));
}

namespace {

void ReportFrameRate(LoopState& state) {
    double elapsed = ReadClock() - state.rateClock;
    state.frameRate = FrameRateOf(elapsed);
    state.rateClock = ReadClock(); // a fresh reading, taken after the division
    ShowReportCaption(state);
}

} // namespace

void FreezeScene(bool frozen) {
    loopControls.frozenAge = ReadClock() - loopState.resetClock;
    loopControls.frozen = frozen;
}

bool RunFrame() {
    LoopState& state = loopState;

    // Strictly more than the period: a frame exactly 30 s after the reset does not reset.
    double frameStart = ReadClock();
    if (loopControls.frozen) {
        state.resetClock = frameStart - loopControls.frozenAge; // the scene's age holds
    }
    if (state.firstFrame || frameStart - state.resetClock > RESET_PERIOD) {
        ResetScene(state);
    }

    state.trianglesDrawn = 0;
    state.stepTaken = false;

    // Deliberately no loop: a frame takes one simulation step or none.
    double stepTest = ReadClock();
    if (stepTest - state.stepClock > STEP_LENGTH) {
        TakeSimulationStep(state);
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlaceCamera(state);
    DrawCrowd(state.stepTaken, state.swayPhase, state.spinPhase, state.armPhase,
              state.trianglesDrawn);
    PresentFrame();

    state.frameCounter = (state.frameCounter + 1) % REPORT_PERIOD;
    if (state.frameCounter == 0) {
        ReportFrameRate(state);
    }

    // One entry per frame; every entry but the two quit entries is discarded.
    std::string entry = TakeKeyPress();
    bool quit = entry == ESCAPE_ENTRY || entry == CLOSE_ENTRY;
    loopControls.lastEntry = std::move(entry);
    return !quit;
}
