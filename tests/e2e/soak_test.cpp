// A long run of the real program: four scene resets go by, it keeps reporting, its
// memory does not grow, and it still quits cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "session.h"

// Scene resets come every 30 s; 128 s takes in four of them with room to spare.
constexpr double SOAK_SECONDS = 128.0;
// The resident size swings by about 10 MB within each 30-s scene period, with the
// rasteriser's work as the figures fall into view and settle, so one sample says
// little: the peak of the first full period after warming up is compared with the
// peak of the last one. A leak raises the later peak. With four runs of the e2e and
// display tiers side by side, the peaks of a program that leaks nothing came up to
// 1.1 MB apart (the periods are of the clock, and a busy machine draws fewer frames in
// each); a leak of a kilobyte a frame adds 5 MB between them.
constexpr double PERIOD_SECONDS = 30.0, WARM_UP_SECONDS = 10.0;
constexpr long MAX_GROWTH_KB = 2048;
// A report every 256 frames: 20 s at 13 frames a second, which four runs of the e2e
// and display tiers side by side on one machine gave; a program that stopped reporting
// shows none for the rest of the run, far longer than this.
constexpr double REPORT_GAP_SECONDS = 60.0;

TEST(Soak, RunsThroughFourResetsWithoutGrowingAndQuits) {
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, ProgramUnderTest(), message)) << message;
    _XDisplay* display = session.server.display;
    WatchWindow(display, session.window);
    WindowEvents events{};

    long firstPeakKb = -1, lastPeakKb = -1, lowestKb = -1;
    int captionsSeen = 0;
    double lastReport = NowSeconds(), longestGap = 0.0;
    for (;;) {
        SleepSeconds(0.5);
        double elapsed = NowSeconds() - session.run.startTime;
        if (elapsed >= SOAK_SECONDS) {
            break;
        }
        ASSERT_TRUE(IsRunning(session.run)) << SessionLog(session);
        CollectWindowEvents(display, session.window, events);
        if (events.captionChanges > captionsSeen) {
            captionsSeen = events.captionChanges;
            lastReport = NowSeconds();
        }
        longestGap = std::max(longestGap, NowSeconds() - lastReport);
        long kb = ReadResidentKilobytes(session.run.pid);
        ASSERT_GT(kb, 0);
        if (elapsed >= WARM_UP_SECONDS && elapsed < WARM_UP_SECONDS + PERIOD_SECONDS) {
            firstPeakKb = std::max(firstPeakKb, kb);
        }
        if (elapsed >= SOAK_SECONDS - PERIOD_SECONDS) {
            lastPeakKb = std::max(lastPeakKb, kb);
        }
        lowestKb = lowestKb < 0 ? kb : std::min(lowestKb, kb);
    }
    std::printf("VmRSS peak %ld kB in %.0f-%.0f s, peak %ld kB in the last %.0f s, lowest %ld kB; "
                "%d reports, longest gap %.1f s\n",
                firstPeakKb, WARM_UP_SECONDS, WARM_UP_SECONDS + PERIOD_SECONDS, lastPeakKb,
                PERIOD_SECONDS, lowestKb, captionsSeen, longestGap);
    EXPECT_LT(lastPeakKb - firstPeakKb, MAX_GROWTH_KB);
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
