// What scene-preview adds to the frame loop, driven frame by frame with a scripted clock
// and keyboard: the freeze, the held seed, the caption's tail and the last key entry.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/crowd.h"
#include "app/figure_reload.h"
#include "app/frame_loop.h"
#include "platform/headless_host.h"
#include "platform/window.h"

namespace {

constexpr int KEY_LEFT = 75;

// A fresh context and a loop just entered from start-up, the preview's controls at rest.
void EnterLoop(double clock) {
    OpenWindow();
    loopState = LoopState{};
    loopState.firstFrame = true;
    loopControls = LoopControls{};
    SetHeadlessClock(clock);
}

void FrameAt(double clock) {
    SetHeadlessClock(clock);
    RunFrame();
}

bool SameCrowd(const CrowdState& a, const CrowdState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PreviewControls, FrozenTheCameraKeysStillMoveButNothingElseDoes) {
    EnterLoop(0.0);
    double clock = 0.0;
    for (int frame = 0; frame <= 80; frame++) { // 2 s of steps: the figures are in the air
        FrameAt(clock += 0.0251);
    }
    const double ageWhenFrozen = clock - loopState.resetClock;
    FreezeScene(true);
    const LoopState before = loopState;
    const CrowdState crowd = crowdState;
    SetHeadlessKey(KEY_LEFT, true);
    for (int frame = 0; frame < 1500; frame++) { // 37.6 s: past a reset period
        FrameAt(clock += 0.0251);
    }
    SetHeadlessKey(KEY_LEFT, false);
    EXPECT_FALSE(loopState.stepTaken);
    EXPECT_EQ(loopState.armPhase, before.armPhase);
    EXPECT_EQ(loopState.swayPhase, before.swayPhase);
    EXPECT_EQ(loopState.spinPhase, before.spinPhase);
    EXPECT_EQ(loopState.cameraPhase, before.cameraPhase);
    EXPECT_TRUE(SameCrowd(crowdState, crowd)) << "no bounce while frozen";
    EXPECT_GT(loopState.cameraX, 70.0f) << "about 0.05 for each of the 1500 steps";
    // The scene's age held: no reset came, and the age is what it was when frozen.
    EXPECT_EQ(loopState.cameraZ, 4.0f);
    EXPECT_NEAR(clock - loopState.resetClock, ageWhenFrozen, 1e-9);

    // Thawed, the animation goes on from where it stood and the reset comes once 30 s
    // of unfrozen time have passed.
    FreezeScene(false);
    FrameAt(clock += 0.0251);
    EXPECT_TRUE(loopState.stepTaken);
    EXPECT_EQ(loopState.armPhase, static_cast<float>(static_cast<double>(before.armPhase) + 0.12));
    const double resetAt = loopState.resetClock;
    EXPECT_NEAR(clock - resetAt, ageWhenFrozen + 0.0251, 1e-9);
    FrameAt(resetAt + 29.9);
    EXPECT_EQ(loopState.resetClock, resetAt);
    FrameAt(resetAt + 30.1);
    EXPECT_EQ(loopState.resetClock, resetAt + 30.1);
    EXPECT_EQ(loopState.cameraX, 0.0f);
}

TEST(PreviewControls, RestartStartsAfreshAndThaws) {
    EnterLoop(50.0);
    FrameAt(50.0);
    FrameAt(51.0);
    FreezeScene(true);
    RestartScene();
    FrameAt(52.0);
    EXPECT_FALSE(loopControls.frozen);
    EXPECT_EQ(loopState.resetClock, 52.0);
    FrameAt(52.03);
    EXPECT_TRUE(loopState.stepTaken);
}

TEST(PreviewControls, AHeldSeedDrawsTheSameCrowdAtEveryReset) {
    EnterLoop(10.0);
    loopControls.seedHeld = true;
    loopControls.heldSeed = 1000.0;
    FrameAt(10.0);
    const CrowdState first = crowdState;
    FrameAt(45.0); // the 30 s reset, at another clock reading
    EXPECT_EQ(loopState.resetClock, 45.0);
    EXPECT_TRUE(SameCrowd(crowdState, first));
    RestartScene();
    FrameAt(46.0);
    EXPECT_TRUE(SameCrowd(crowdState, first));
    ResetCrowdFrom(1000.0); // what the seed means: the reading a reset seeds from
    EXPECT_TRUE(SameCrowd(crowdState, first));

    loopControls.seedHeld = false;
    RestartScene();
    FrameAt(47.0);
    EXPECT_FALSE(SameCrowd(crowdState, first)) << "without it the clock seeds the crowd";
}

TEST(PreviewControls, TheTailFollowsEveryReportAndTheLastEntryIsKept) {
    EnterLoop(0.0);
    loopControls.captionTail = " - pop_hair.x: 4 problems";
    QueueHeadlessKeyEntry(" ");
    FrameAt(0.0); // the entry arrives at the present and the quit test takes it
    EXPECT_EQ(loopControls.lastEntry, " ");
    FrameAt(0.001);
    EXPECT_EQ(loopControls.lastEntry, "");
    for (int frame = 2; frame < 255; frame++) {
        FrameAt(0.001 * frame);
    }
    FrameAt(2.56); // the 256th frame after the reset: 256 frames in 2.56 s
    EXPECT_EQ(HeadlessCaption(), "Scene triangles=0 fps=100 - pop_hair.x: 4 problems");

    // A tail too long for the caption is cut with it at 127 bytes.
    loopControls.captionTail = std::string(200, 'x');
    ShowReportCaption(loopState);
    EXPECT_EQ(HeadlessCaption(),
              ("Scene triangles=0 fps=100" + std::string(200, 'x')).substr(0, 127));
}

} // namespace
