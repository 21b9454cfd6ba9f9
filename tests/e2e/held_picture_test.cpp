// The native program of a held build (SCENE_HELD_PROGRAM, made with SCENE_HOLD_TIME 12
// and SCENE_HOLD_SEED 1000) on Xvfb shows the picture that scene-capture renders at that
// time and seed (SCENE_CAPTURE), and holds it.
#include <gtest/gtest.h>

#include <string>

#include "held_picture.h"
#include "session.h"

namespace {

TEST(HeldPicture, MatchesSceneCaptureAtTheSameTimeAndSeedAndStaysStill) {
    const std::string program = ProgramFromEnvironment("SCENE_HELD_PROGRAM");
    // Only scripts/test.sh makes a held build (and always names it, with SCENE_CAPTURE).
    if (program.empty()) {
        GTEST_SKIP() << "SCENE_HELD_PROGRAM names no held program";
    }
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, program, message)) << message;
    Picture reference;
    ASSERT_TRUE(CaptureHeldReference(session.directory, reference, message)) << message;
    ASSERT_GT(MeasureFigures(reference, 0, reference.height).count, HELD_MIN_FIGURE_PIXELS);

    std::string caption;
    ASSERT_TRUE(WaitForHeldFrame(session, HELD_TIMEOUT, caption))
        << "caption \"" << caption << "\"" << SessionLog(session);
    Picture held, later;
    ASSERT_TRUE(Capture(session, held));
    SleepSeconds(0.5);
    ASSERT_TRUE(Capture(session, later));
    EXPECT_EQ(CountChangedPixels(held, later, 0, held.height), 0) << "the frame is held";
    EXPECT_LE(ShareApartFromReference("native", held, reference), HELD_LIMIT_SHARE);
}

} // namespace
