// The clock of a held build (SCENE_HOLD_TIME, SCENE_HOLD_SEED), for comparing the
// pictures of the targets: scripted as scene-capture scripts the headless host's clock,
// it reads the seed in the first frame (whose scene reset seeds the crowd with it),
// then, frame by frame, a hair more than one step past where the loop's step clock
// stands, so that every frame takes exactly one step; once the scene has reached the
// hold time it stands still, and every frame shows that scene again. The frame-rate
// report after that divides by no time at all and shows the largest rate, which tells
// a driver that the frame is held.
#include "app/frame_loop.h"
#include "platform/clock.h"

constexpr double HOLD_TIME = SCENE_HOLD_TIME;
constexpr double HOLD_SEED = SCENE_HOLD_SEED;
// The steps up to the hold time, rounded to the nearest step, as scene-capture counts.
constexpr long HOLD_STEPS = static_cast<long>(HOLD_TIME / STEP_LENGTH + 0.5);
// Inside the first reset period (30 s, 1200 steps), and a seed at which the clock
// still resolves the step margin: scene-capture's limits.
static_assert(HOLD_TIME >= 0.0 && HOLD_STEPS < static_cast<long>(RESET_PERIOD / STEP_LENGTH + 0.5),
              "SCENE_HOLD_TIME is 0 to 29.95 s");
static_assert(HOLD_SEED >= -1e9 && HOLD_SEED <= 1e9, "SCENE_HOLD_SEED is at most 1e9 in size");

namespace {

long framesStarted = 0;
double stepClock = HOLD_SEED; // where the loop's step clock stands
double reading = HOLD_SEED;

} // namespace

double ReadClock() {
    return reading;
}

void StartFrameClock() {
    const long frame = framesStarted++;
    if (frame == 0 || frame > HOLD_STEPS) {
        return; // the reset's reading, or the held one
    }
    // Every frame after the first took its step.
    if (frame >= 2) {
        stepClock += STEP_LENGTH;
    }
    reading = stepClock + STEP_LENGTH + STEP_MARGIN;
}
