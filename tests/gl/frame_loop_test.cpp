// The frame loop driven frame by frame on the headless host with a scripted clock
// and keyboard: scene resets, the 25 ms step, the keys, the caption report and the
// quit test.
#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "platform/executable.h"
#include "platform/headless_host.h"
#include "platform/key_queue.h"
#include "platform/window.h"

namespace {

// A fresh context and a loop that has just been entered from start-up.
void EnterLoop(double clock) {
    OpenWindow();
    // The loop state is global and outlives a test, so it is cleared whole; firstFrame then makes
    // the next RunFrame reset the scene whatever the clock reads.
    loopState = LoopState{};
    loopState.firstFrame = true;
    SetHeadlessClock(clock);
}

// The clock is set before the frame runs, so that frame's reset, step and rate tests all work from
// this reading. The result is RunFrame's own: false on the frame that takes a quit entry.
bool FrameAt(double clock) {
    SetHeadlessClock(clock);
    return RunFrame();
}

TEST(FrameLoop, FirstFrameResetsWhateverTheClockReads) {
    // Measured from a zero reset clock, the first three readings lie within 30 s, so elapsed time
    // alone could not cause these resets.
    for (double clock : {-1000.0, 0.0, 1e-7, 12345.678}) {
        EnterLoop(clock);
        loopState.cameraX = 7.0f; // left over from nothing: the reset must overwrite it
        loopState.armPhase = 3.0f;
        EXPECT_TRUE(FrameAt(clock));
        EXPECT_FALSE(loopState.firstFrame);
        EXPECT_EQ(loopState.resetClock, clock);
        EXPECT_EQ(loopState.stepClock, clock);
        EXPECT_EQ(loopState.rateClock, clock);
        EXPECT_EQ(loopState.cameraX, 0.0f);
        EXPECT_EQ(loopState.cameraZ, 4.0f);
        EXPECT_EQ(loopState.armPhase, 0.0f);
        EXPECT_FALSE(loopState.stepTaken) << "the reset frame takes no step";
        // The reset frame is itself the first of the 256 that make up a report period.
        EXPECT_EQ(loopState.frameCounter, 1);
    }
}

TEST(FrameLoop, ResetsOnlyWhenStrictlyMoreThanThirtySecondsHavePassed) {
    EnterLoop(100.0);
    FrameAt(100.0);
    loopState.cameraX = 1.5f;
    FrameAt(130.0); // exactly 30 s: no reset
    EXPECT_EQ(loopState.resetClock, 100.0);
    EXPECT_NE(loopState.cameraX, 0.0f);
    // The next double after 130 is 2^-45 higher, and subtracting 100 keeps that bit, so the
    // elapsed time is the smallest excess over 30 s that these readings can give.
    double later = std::nextafter(130.0, 200.0);
    FrameAt(later);
    EXPECT_EQ(loopState.resetClock, later);
    EXPECT_EQ(loopState.cameraX, 0.0f);
    EXPECT_EQ(loopState.frameCounter, 1);
    EXPECT_FALSE(loopState.stepTaken);
}

TEST(FrameLoop, StepsOnlyWhenStrictlyMoreThanTwentyFiveMillisecondsHavePassed) {
    EnterLoop(0.0);
    FrameAt(0.0);
    FrameAt(0.025); // 0.025 - 0 is exactly the step length
    EXPECT_FALSE(loopState.stepTaken);
    EXPECT_EQ(loopState.swayPhase, 0.0f);
    FrameAt(std::nextafter(0.025, 1.0));
    EXPECT_TRUE(loopState.stepTaken);
    // A step moves the step clock on by the step length and not to the clock reading, so time left
    // over counts towards the next step.
    EXPECT_EQ(loopState.stepClock, 0.025);
    EXPECT_EQ(loopState.cameraPhase, static_cast<float>(0.01));
    EXPECT_EQ(loopState.swayPhase, static_cast<float>(0.05));
    EXPECT_EQ(loopState.spinPhase, static_cast<float>(0.03));
    EXPECT_EQ(loopState.armPhase, static_cast<float>(0.12));
}

// A frame takes at most one step however late it is, so each 0.1 s frame leaves 0.075 s undone:
// after 40 frames the step clock is 3 s behind.
TEST(FrameLoop, AtTenFramesPerSecondEveryFrameStepsOnceAndFallsBehind) {
    EnterLoop(0.0);
    FrameAt(0.0);
    double stepClock = 0.0;
    float armPhase = 0.0f;
    for (int frame = 1; frame <= 40; ++frame) {
        double clock = 0.1 * frame;
        FrameAt(clock);
        // The expected values are summed step by step as the loop does, with the phase narrowed to
        // float each time. A single product such as 0.12 * frame could round differently and fail
        // the exact comparisons.
        stepClock += 0.025;
        armPhase = static_cast<float>(static_cast<double>(armPhase) + 0.12);
        ASSERT_TRUE(loopState.stepTaken) << "frame " << frame;
        EXPECT_EQ(loopState.stepClock, stepClock);
        EXPECT_EQ(loopState.armPhase, armPhase);
        EXPECT_NEAR(clock - loopState.stepClock, 0.075 * frame, 1e-9);
    }
}

TEST(FrameLoop, AResetDropsTheStepBacklog) {
    EnterLoop(0.0);
    // Frame 0 resets and the other 300 take one step each, which puts the step clock at 300 *
    // 0.025 = 7.5. The last product, 0.1 * 300, rounds to exactly 30, so the reset waits for frame
    // 301.
    for (int frame = 0; frame <= 300; ++frame) {
        FrameAt(0.1 * frame); // ten frames per second: the step clock falls behind
    }
    EXPECT_EQ(loopState.resetClock, 0.0);
    EXPECT_NEAR(loopState.stepClock, 7.5, 1e-9);
    FrameAt(0.1 * 301);
    EXPECT_EQ(loopState.resetClock, 0.1 * 301);
    EXPECT_EQ(loopState.stepClock, 0.1 * 301);
    EXPECT_FALSE(loopState.stepTaken);
}

// Scan codes to hold, with 0 for an unused place, and the camera position expected after one step
// from the reset position (0, 4).
struct KeyCase {
    const char* name;
    int scanCodes[2];
    float cameraX, cameraZ;
};

TEST(FrameLoop, HeldCursorKeysMoveTheCameraInStepFrames) {
    const float up = static_cast<float>(4.0 + 0.05);
    // Opposite keys both act, up before down and left before right, and the position is narrowed
    // to float after each. Left and right therefore end near 7.5e-10 and not at 0, because
    // float(0.05) is slightly more than 0.05.
    const KeyCase cases[] = {
        {"up", {72, 0}, 0.0f, up},
        {"down", {80, 0}, 0.0f, static_cast<float>(4.0 - 0.05)},
        {"left", {75, 0}, static_cast<float>(0.05), 4.0f},
        {"right", {77, 0}, static_cast<float>(-0.05), 4.0f},
        {"up and down", {72, 80}, 0.0f, static_cast<float>(static_cast<double>(up) - 0.05)},
        {"left and right",
         {75, 77},
         static_cast<float>(static_cast<double>(static_cast<float>(0.05)) - 0.05),
         4.0f},
        {"no key", {0, 0}, 0.0f, 4.0f},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EnterLoop(0.0);
        FrameAt(0.0);
        for (int code : c.scanCodes) {
            if (code != 0) {
                SetHeadlessKey(code, true);
            }
        }
        FrameAt(0.01); // no step; its present samples the keys
        EXPECT_EQ(loopState.cameraX, 0.0f);
        EXPECT_EQ(loopState.cameraZ, 4.0f);
        FrameAt(0.03); // a step: the keys act once
        EXPECT_TRUE(loopState.stepTaken);
        EXPECT_EQ(loopState.cameraX, c.cameraX);
        EXPECT_EQ(loopState.cameraZ, c.cameraZ);
        // The step clock stands at 0.025, so only 0.01 s has passed since the step.
        FrameAt(0.035); // no step: no further movement
        EXPECT_EQ(loopState.cameraX, c.cameraX);
        EXPECT_EQ(loopState.cameraZ, c.cameraZ);
        ClearHeadlessKeys();
    }
}

// A step acts on the key state last sampled; a press that came and went between two steps is not
// remembered.
TEST(FrameLoop, AKeyHeldOnlyDuringFramesWithoutAStepHasNoEffect) {
    EnterLoop(0.0);
    FrameAt(0.0);
    SetHeadlessKey(72, true);
    FrameAt(0.005);
    FrameAt(0.010);
    SetHeadlessKey(72, false);
    FrameAt(0.015); // its present samples the release
    FrameAt(0.030); // the step sees no key
    EXPECT_TRUE(loopState.stepTaken);
    EXPECT_EQ(loopState.cameraZ, 4.0f);
}

TEST(FrameLoop, ClearedKeysStopTheCamera) {
    EnterLoop(0.0);
    FrameAt(0.0);
    SetHeadlessKey(75, true);
    FrameAt(0.01);
    FrameAt(0.03);
    float moved = loopState.cameraX;
    EXPECT_GT(moved, 0.0f);
    ClearHeadlessKeys(); // as a focus change does
    // This frame does step, 0.06 - 0.025 being over the step length. Unlike a key release,
    // clearing needs no frame in between to be noticed.
    FrameAt(0.06);
    EXPECT_EQ(loopState.cameraX, moved);
}

// Runs the 256 frames after a reset at 0, the last one presented at `seconds`.
void RunReportPeriod(double seconds) {
    EnterLoop(0.0);
    // Frame 0 resets and starts the rate clock, so the 256 frames span 255 intervals.
    for (int frame = 0; frame < 256; ++frame) {
        FrameAt(seconds * frame / 255.0);
    }
}

TEST(FrameLoop, ReportsTheFlooredRateEvery256Frames) {
    // The rate is 256 over the elapsed seconds, rounded down: 256 / 4.3 = 59.5 gives 59.
    struct {
        double seconds;
        std::int32_t frameRate;
    } const cases[] = {{4.0, 64}, {4.3, 59}, {1.0, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        RunReportPeriod(c.seconds);
        EXPECT_EQ(loopState.frameRate, c.frameRate);
        EXPECT_EQ(loopState.frameCounter, 0);
        // No figure is loaded by these tests, so the triangle count is 0.
        EXPECT_EQ(HeadlessCaption(), "Scene triangles=0 fps=" + std::to_string(c.frameRate));
        EXPECT_EQ(loopState.rateClock, c.seconds);
    }
}

TEST(FrameLoop, TheCaptionKeepsTheProgramNameUntilThe256thFrame) {
    EnterLoop(0.0);
    const std::string initial = ExecutableCaption();
    EXPECT_EQ(initial, "gl_frame_loop_test");
    // Frames 0 to 254 make 255, one short of a report. The next, at 2.55 s, gives 256 / 2.55 =
    // 100.4, shown as 100.
    for (int frame = 0; frame < 255; ++frame) {
        FrameAt(0.01 * frame);
    }
    EXPECT_EQ(HeadlessCaption(), initial);
    FrameAt(2.55);
    EXPECT_EQ(HeadlessCaption(), "Scene triangles=0 fps=100");
    // A longer caption is cut to 127 characters.
    SetCaption(std::string(300, 'x'));
    EXPECT_EQ(HeadlessCaption(), std::string(127, 'x'));
}

TEST(FrameLoop, AResetRestartsTheReportCount) {
    EnterLoop(0.0);
    for (int frame = 0; frame < 200; ++frame) {
        FrameAt(0.001 * frame);
    }
    FrameAt(31.0); // a reset: the count starts again with this frame
    // With the reset frame this makes 255 counted frames; the 200 before the reset no longer
    // count, or the caption would have changed by now. The 256th comes 0.255 s after the reset:
    // 256 / 0.255 = 1003.9, floored to 1003.
    for (int frame = 1; frame < 255; ++frame) {
        FrameAt(31.0 + 0.001 * frame);
    }
    EXPECT_EQ(HeadlessCaption(), ExecutableCaption());
    FrameAt(31.255);
    EXPECT_EQ(HeadlessCaption(), "Scene triangles=0 fps=1003");
}

TEST(FrameRate, IsTheFloorAndNeverDividesByZeroOrOverflows) {
    // The result for zero, negative or NaN times and for quotients too large for 32 bits. At 2^-22
    // s the rate is 2^30 and still fits; half that time gives 2^31 and saturates.
    constexpr std::int32_t FASTEST = std::numeric_limits<std::int32_t>::max();
    struct {
        double elapsed;
        std::int32_t rate;
    } const cases[] = {
        {4.0, 64},
        {4.3, 59},
        {256.0, 1},
        {1000.0, 0},
        {0x1p-22, 1073741824},
        {0x1p-23, FASTEST}, // 2^31 does not fit
        {0.0, FASTEST},
        {-0.0, FASTEST},
        {-1.0, FASTEST},
        {1e-12, FASTEST},
        {std::numeric_limits<double>::quiet_NaN(), FASTEST},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameRateOf(c.elapsed), c.rate) << c.elapsed;
    }
}

TEST(FrameLoop, TakesOneQueueEntryPerFrameAndQuitsOnEscapeOrClose) {
    // Two-byte entries start with 255. The second byte is case-sensitive: 'k' asks to close, while
    // 'K' is 75, the scan code of the left cursor key, and must not quit.
    const std::string closeEntry{char(255), 'k'};
    const std::string cursorUp{char(255), char(72)};
    struct {
        const char* name;
        std::string entries[3];
        bool results[4];
    } const cases[] = {
        {"escape behind others", {"a", cursorUp, "\x1b"}, {true, true, false, true}},
        {"close request", {closeEntry, "", ""}, {false, true, true, true}},
        {"other keys only", {"q", std::string(1, char(255)) + "K", " "}, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterLoop(0.0);
        for (const std::string& entry : c.entries) {
            if (!entry.empty()) {
                QueueHeadlessKeyEntry(entry);
            }
        }
        // Four frames outlast the three entries at most queued, so the last one finds the queue
        // empty. A quit entry makes only its own frame return false; the loop state does not latch
        // it.
        for (int frame = 0; frame < 4; ++frame) {
            EXPECT_EQ(FrameAt(0.001 * frame), c.results[frame]) << "frame " << frame;
        }
    }
}

TEST(FrameLoop, PlacesTheCameraInTheProjectionMatrix) {
    EnterLoop(0.0);
    FrameAt(0.0);
    // A camera placed by hand, then a frame that takes no step, so that it stays there.
    loopState.cameraX = 0.3f;
    loopState.cameraZ = -4.2f;
    loopState.cameraPhase = 0.5235988f; // pi / 6: the sway is sin = 0.5
    FrameAt(0.01);
    ASSERT_FALSE(loopState.stepTaken);

    // Worked out by hand: perspective(45 deg, 4/3, 0.1, 100), whose rows are
    // (1.81066, 0, 0, 0), (0, 2.41421, 0, 0), (0, 0, -1.002, -0.2002), (0, 0, -1, 0),
    // times the translation (0.3 - 0.3, -0.5, -4.2 + 0.4 . 0.5) = (0, -0.5, -4), times the
    // turn about y by 3 . 0.5 = 1.5 deg (cos 0.9996573, sin 0.0261769). Row by row:
    const double expected[4][4] = {{1.8100397, 0, 0.0473975577, 0},
                                   {0, 2.41421356, 0, -1.20710678},
                                   {0.0262293546, 0, -1.00165864, 3.80780781},
                                   {0.0261769483, 0, -0.999657325, 4}};
    GLfloat actual[16];
    glGetFloatv(GL_PROJECTION_MATRIX, actual);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(actual[column * 4 + row], expected[row][column], 1e-5)
                << row << "," << column;
        }
    }
}

} // namespace
