// The real program with its default figure: the crowd is shown and moves, the cursor
// keys move the camera, a lost focus stops it, the caption counts the five figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "session.h"

// Figures start 1 to 3 units up and have all reached the ground within about 6.4 s
// of a reset (40 steps per second); from then on they hop inside the picture.
constexpr double SETTLE_SECONDS = 7.0;
// How long the program may take, under any load, for what a test waits for.
constexpr double SETTLE_DEADLINE = 60.0, HOLD_DEADLINE = 10.0;
// Enough pixels to be a figure rather than a stray edge.
constexpr long MIN_FIGURE_PIXELS = 500;

namespace {

// The program takes at most one step a frame: under load it takes fewer than 40 a
// second, and the figures take longer to land. Its first report comes after 256 frames,
// and by then, and SETTLE_SECONDS after the start, it has taken 256 steps or more.
void WaitUntilSettled(Session& session) {
    SleepSeconds(session.run.startTime + SETTLE_SECONDS - NowSeconds());
    WaitForReportCaption(session, SETTLE_DEADLINE);
}

Coverage Figures(const Picture& picture) {
    return MeasureFigures(picture, 0, picture.height);
}

} // namespace

TEST(Crowd, ReportCountsTheTrianglesOfFiveFigures) {
    long perFigure = 0;
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x"}) {
        long count = TriangleCountOfFile(ProgramDirectory(ProgramUnderTest()) + "/" + name);
        ASSERT_GT(count, 0) << name;
        perFigure += count;
    }
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, ProgramUnderTest(), message)) << message;
    std::string caption = WaitForReportCaption(session, REPORT_TIMEOUT);
    long triangles = -1, frameRate = -1;
    ASSERT_TRUE(ParseReport(caption, triangles, frameRate)) << caption << SessionLog(session);
    EXPECT_EQ(triangles, 5 * perFigure);
    EXPECT_GT(frameRate, 0);
}

// The figures appear in the lower half of the picture and are animated there.
TEST(Crowd, FiguresAreShownInTheLowerHalfAndMove) {
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, ProgramUnderTest(), message)) << message;
    WaitUntilSettled(session);
    int half = SCREEN_HEIGHT / 2;
    Picture first;
    ASSERT_TRUE(Capture(session, first));
    EXPECT_GT(MeasureFigures(first, half, first.height).count, MIN_FIGURE_PIXELS);
    SleepSeconds(1.0);
    Picture second;
    ASSERT_TRUE(Capture(session, second));
    EXPECT_GT(MeasureFigures(second, half, second.height).count, MIN_FIGURE_PIXELS);
    EXPECT_GT(CountChangedPixels(first, second, half, first.height), MIN_FIGURE_PIXELS);
    EXPECT_TRUE(IsRunning(session.run)) << SessionLog(session);
}

enum class Effect { MovesLeft, MovesRight, Nearer, Farther };

// What the camera's own sway and the figures' turning do stays well below these (the
// centre of the figures drifts up to about 60 pixels, their pixel count changes by a
// fifth); a held key gets there in a few steps.
constexpr double MIN_SHIFT = 100.0, MIN_SCALE = 1.5;

namespace {

bool ShowsEffect(const Picture& before, const Picture& now, Effect effect) {
    Coverage was = Figures(before), is = Figures(now);
    switch (effect) {
    case Effect::MovesLeft:
        return is.centreX - was.centreX < -MIN_SHIFT;
    case Effect::MovesRight:
        return is.centreX - was.centreX > MIN_SHIFT;
    case Effect::Nearer:
        return double(is.count) > MIN_SCALE * double(was.count);
    case Effect::Farther:
        return MIN_SCALE * double(is.count) < double(was.count);
    }
    return false;
}

// Holds the key until the figures show the effect, at most HOLD_DEADLINE (under load
// the program takes fewer steps a second, so no fixed hold would fit); the last picture
// taken is left in now.
bool HoldUntilSeen(Session& session, const char* key, Effect effect, Picture& now) {
    Picture before;
    if (!Capture(session, before) || !SendKey(session.server.display, key, true)) {
        return false;
    }
    bool seen = false;
    double start = NowSeconds();
    while (!seen && NowSeconds() - start < HOLD_DEADLINE && Capture(session, now)) {
        seen = ShowsEffect(before, now, effect);
    }
    SendKey(session.server.display, key, false);
    return seen;
}

// Steps the camera back about one unit: the figures then stand well inside the
// picture, so a sideways move shows in the centre of their pixels before any of
// them reaches an edge (the nearest one starts at the left edge).
void StepBack(Session& session) {
    Picture now;
    HoldUntilSeen(session, "Down", Effect::Farther, now);
}

void StartFocused(Session& session) {
    std::string message;
    ASSERT_TRUE(StartSession(session, ProgramUnderTest(), message)) << message;
    WaitUntilSettled(session);
    FocusWindow(session.server.display, session.window);
    SleepSeconds(0.3);
}

} // namespace

// Each cursor key, and its keypad twin, moves the camera the documented way. A key
// is held only until its effect shows, since at 2 units per second the figures soon
// leave the picture, and under load the program takes fewer steps per second, so
// no fixed hold would fit. Opposite keys bring the camera back between cases. The depth
// keys and the side keys each have a run of the program of their own: on a busy machine
// the figures take most of a 30-s scene period to land, and a scene reset must not fall
// among the cases.
TEST(Crowd, CursorKeysAndKeypadMoveTheCamera) {
    struct Case {
        const char* key;
        Effect effect;
    };
    const Case depthCases[] = {
        {"Down", Effect::Farther},
        {"Up", Effect::Nearer},
        {"KP_Down", Effect::Farther},
        {"KP_Up", Effect::Nearer},
    };
    const Case sideCases[] = {
        {"Left", Effect::MovesRight},
        {"Right", Effect::MovesLeft},
        {"KP_Left", Effect::MovesRight},
        {"KP_Right", Effect::MovesLeft},
    };
    for (const bool sideways : {false, true}) {
        SCOPED_TRACE(sideways ? "side keys" : "depth keys");
        Session session;
        StartFocused(session);
        if (HasFatalFailure()) {
            return;
        }
        if (sideways) {
            StepBack(session);
        }
        Picture now;
        for (const Case& c : sideways ? sideCases : depthCases) {
            SCOPED_TRACE(c.key);
            EXPECT_TRUE(HoldUntilSeen(session, c.key, c.effect, now));
            ASSERT_GT(Figures(now).count, MIN_FIGURE_PIXELS);
            SleepSeconds(0.1);
        }
        EXPECT_LT(NowSeconds() - session.run.startTime, 30.0) << "a scene reset fell into the run";
    }
}

// With a cursor key held down, taking the focus from the window stops the camera:
// the figures had been moving, and afterwards they keep their place.
TEST(Crowd, LosingTheFocusStopsTheCameraWhileAKeyIsHeld) {
    // Held on, the key would move the figures 300 pixels or more (or out of the
    // picture) in the half second the still picture is watched; the sway and the
    // turning figures move their centre about 30.
    constexpr double MAX_DRIFT = 80.0;
    Session session;
    StartFocused(session);
    if (HasFatalFailure()) {
        return;
    }
    StepBack(session);
    _XDisplay* display = session.server.display;
    Picture start, picture;
    ASSERT_TRUE(Capture(session, start));
    ASSERT_TRUE(SendKey(display, "Left", true));
    bool moving = false;
    double holdStart = NowSeconds();
    while (!moving && NowSeconds() - holdStart < HOLD_DEADLINE && Capture(session, picture)) {
        moving = ShowsEffect(start, picture, Effect::MovesRight);
    }
    RemoveFocus(display);
    ASSERT_TRUE(moving) << "the held key did not move the camera";

    // The focus change takes a moment to reach the program, the longer the busier the
    // machine: the figures must come to rest within the deadline, three pictures half a
    // second apart in their place. A camera that went on moving would carry them out of
    // the picture long before (the key takes them 100 pixels in a few steps).
    Picture stopped, later;
    int stillWindows = 0;
    const double lostAt = NowSeconds();
    ASSERT_TRUE(Capture(session, stopped));
    while (stillWindows < 2 && NowSeconds() - lostAt < HOLD_DEADLINE) {
        SleepSeconds(0.5);
        ASSERT_TRUE(Capture(session, later));
        const Coverage a = Figures(stopped), b = Figures(later);
        ASSERT_GT(b.count, MIN_FIGURE_PIXELS) << "the figures left the picture";
        const bool still =
            a.count > MIN_FIGURE_PIXELS && std::fabs(b.centreX - a.centreX) < MAX_DRIFT;
        stillWindows = still ? stillWindows + 1 : 0;
        stopped = later;
    }
    SendKey(display, "Left", false);
    EXPECT_EQ(stillWindows, 2) << "the camera moved on without the focus";
    EXPECT_TRUE(IsRunning(session.run)) << SessionLog(session);
}
