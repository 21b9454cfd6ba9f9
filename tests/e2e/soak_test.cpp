// A long run of the real program: four scene resets go by, it keeps reporting, its
// memory does not grow, and it still quits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/session.h"

// Scene resets come every 30 s; 128 s takes in four of them with room to spare.
constexpr double SOAK_SECONDS = 128.0, FIRST_SAMPLE_SECONDS = 10.0;
constexpr long MAX_GROWTH_KB = 1024;
// Reports come every 256 frames; even a slow frame rate gives several in this time.
constexpr double REPORT_GAP_SECONDS = 10.0;

TEST(Soak, RunsThroughFourResetsWithoutGrowingAndQuits) {
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, SCENE_PROGRAM, message)) << message;
    _XDisplay* display = session.server.display;
    WatchWindow(display, session.window);
    WindowEvents events{};

    long firstKb = -1;
    int captionsSeen = 0;
    double lastReport = NowSeconds();
    double longestGap = 0.0;
    while (NowSeconds() - session.run.startTime < SOAK_SECONDS) {
        SleepSeconds(0.5);
        ASSERT_TRUE(IsRunning(session.run)) << SessionLog(session);
        CollectWindowEvents(display, session.window, events);
        if (events.captionChanges > captionsSeen) {
            captionsSeen = events.captionChanges;
            lastReport = NowSeconds();
        }
        double gap = NowSeconds() - lastReport;
        longestGap = gap > longestGap ? gap : longestGap;
        if (firstKb < 0 && NowSeconds() - session.run.startTime > FIRST_SAMPLE_SECONDS) {
            firstKb = ReadResidentKilobytes(session.run.pid);
        }
    }
    long lastKb = ReadResidentKilobytes(session.run.pid);
    std::printf("VmRSS %ld kB after %.0f s, %ld kB after %.0f s; %d reports; longest gap %.1f s\n",
                firstKb, FIRST_SAMPLE_SECONDS, lastKb, SOAK_SECONDS, captionsSeen, longestGap);
    ASSERT_GT(firstKb, 0);
    ASSERT_GT(lastKb, 0);
    EXPECT_LT(lastKb - firstKb, MAX_GROWTH_KB);
    EXPECT_LT(longestGap, REPORT_GAP_SECONDS);
    long triangles = -1, frameRate = -1;
    std::string caption = ReadCaption(display, session.window);
    EXPECT_TRUE(ParseReport(caption, triangles, frameRate)) << caption;
    EXPECT_GT(triangles, 0);
    EXPECT_GT(frameRate, 0);

    FocusWindow(display, session.window);
    TapKey(display, "Escape");
    ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
    EXPECT_TRUE(result.inTime);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0) << SessionLog(session);
}
