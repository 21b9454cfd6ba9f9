// The real program with FIFOs where all six asset files belong: it must not wait for a
// writer that never comes, but start as without assets and end on Escape.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "session.h"

TEST(FifoAssets, StartsAsWithoutAssetsAndEndsOnEscape) {
    Session session;
    std::string message;
    ASSERT_TRUE(OpenSession(session, message)) << message;
    const std::string program = PlaceProgramCopy(session, "scene", false);
    ASSERT_FALSE(program.empty());
    const std::string folder = program.substr(0, program.find_last_of('/'));
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp",
                             "pop_hair.bmp", "pop_face.bmp"}) {
        ASSERT_EQ(mkfifo((folder + "/" + name).c_str(), 0600), 0) << name;
    }
    ASSERT_TRUE(LaunchInSession(session, program, message)) << message;
    ASSERT_TRUE(WaitUntilShown(session, message)) << message;
    // The frame loop runs: its report comes, with nothing to draw.
    const std::string caption = WaitForReportCaption(session, REPORT_TIMEOUT);
    long triangles = -1, frameRate = -1;
    ASSERT_TRUE(ParseReport(caption, triangles, frameRate)) << caption << SessionLog(session);
    EXPECT_EQ(triangles, 0);
    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "Escape");
    const ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
    EXPECT_TRUE(result.inTime) << "still running after " << EXIT_TIMEOUT << " s";
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0) << SessionLog(session);
}
