// The native program of a held build (SCENE_HELD_PROGRAM, made with SCENE_HOLD_TIME 12
// and SCENE_HOLD_SEED 1000) on Xvfb shows the picture that scene-capture renders at that
// time and seed (SCENE_CAPTURE), and holds it; so does the held build's scene-preview
// (SCENE_HELD_PREVIEW) on the six files beside it, since it runs the same outer loop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "held_picture.h"
#include "session.h"

namespace {

// The held frame of what runs in the session matches scene-capture's and stays still.
void ExpectHeldReference(Session& session, const char* target) {
    std::string message;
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
    EXPECT_LE(ShareApartFromReference(target, held, reference), HELD_LIMIT_SHARE);
}

TEST(HeldPicture, MatchesSceneCaptureAtTheSameTimeAndSeedAndStaysStill) {
    const std::string program = ProgramFromEnvironment("SCENE_HELD_PROGRAM");
    // Only scripts/test.sh makes a held build (and always names it, with SCENE_CAPTURE).
    if (program.empty()) {
        GTEST_SKIP() << "SCENE_HELD_PROGRAM names no held program";
    }
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, program, message)) << message;
    ExpectHeldReference(session, "native");
}

TEST(HeldPicture, ThePreviewOfAHeldBuildHoldsTheSamePicture) {
    const std::string preview = ProgramFromEnvironment("SCENE_HELD_PREVIEW");
    if (preview.empty()) {
        GTEST_SKIP() << "SCENE_HELD_PREVIEW names no held scene-preview";
    }
    Session session;
    std::string message;
    ASSERT_TRUE(OpenSession(session, message)) << message;
    // The session launches a program without arguments: a script that becomes the
    // preview (exec keeps the pid that the window carries) gives it the folder.
    const std::string script = session.directory + "/preview.sh";
    std::ofstream(script) << "#!/bin/sh\nexec '" << preview << "' '" << ProgramDirectory(preview)
                          << "' > /dev/null\n";
    chmod(script.c_str(), 0755);
    ASSERT_TRUE(LaunchInSession(session, script, message) && WaitUntilShown(session, message))
        << message;
    ExpectHeldReference(session, "scene-preview");
}

} // namespace
