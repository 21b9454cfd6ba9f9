// The real program with its default figure: the crowd is shown and moves, the cursor
// keys move the camera, a lost focus stops it, the caption counts the five figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/session.h"

// Figures start 1 to 3 units up and have all reached the ground within about 6.4 s
// of a reset (40 steps per second); from then on they hop inside the picture.
constexpr double SETTLE_SECONDS = 7.0;
// Enough pixels to be a figure rather than a stray edge.
constexpr long MIN_FIGURE_PIXELS = 500;

static void WaitUntilSettled(Session& session) {
    SleepSeconds(session.run.startTime + SETTLE_SECONDS - NowSeconds());
}

// Further than any held key in these tests moves a figure.
constexpr int MAX_SHIFT = 400;

static Coverage Figures(const Picture& picture) {
    return MeasureFigures(picture, 0, picture.height);
}

// The triangle count on the count line after "#tri" in a mesh file, or -1.
static long TriangleCountOfFile(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == "#tri" && std::getline(file, line)) {
            return std::strtol(line.c_str(), nullptr, 10);
        }
    }
    return -1;
}

TEST(Crowd, ReportCountsTheTrianglesOfFiveFigures) {
    long perFigure = 0;
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x"}) {
        long count = TriangleCountOfFile(std::string(SCENE_BIN_DIR) + "/" + name);
        ASSERT_GT(count, 0) << name;
        perFigure += count;
    }
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, SCENE_PROGRAM, message)) << message;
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
    ASSERT_TRUE(StartSession(session, SCENE_PROGRAM, message)) << message;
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

// Each cursor key, and its keypad twin, moves the camera the documented way. The
// keys are held briefly: at 2 units per second the figures would soon leave the
// picture. Pairs of opposite keys bring the camera back between cases.
TEST(Crowd, CursorKeysAndKeypadMoveTheCamera) {
    struct Case {
        const char* key;
        double holdSeconds;
        Effect effect;
    };
    const Case cases[] = {
        {"Left", 0.15, Effect::MovesRight},    {"Right", 0.15, Effect::MovesLeft},
        {"KP_Left", 0.15, Effect::MovesRight}, {"KP_Right", 0.15, Effect::MovesLeft},
        {"Down", 0.5, Effect::Farther},        {"Up", 0.5, Effect::Nearer},
        {"KP_Down", 0.5, Effect::Farther},     {"KP_Up", 0.5, Effect::Nearer},
    };
    // Twice what the camera's yaw sway can move the picture in the same half second
    // (about 30 pixels); the figures cover far less than 1 / 1.3 of their pixels
    // when the camera is one unit further away.
    constexpr int MIN_SHIFT = 60;
    constexpr double MIN_SCALE = 1.3;

    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, SCENE_PROGRAM, message)) << message;
    WaitUntilSettled(session);
    _XDisplay* display = session.server.display;
    FocusWindow(display, session.window);
    SleepSeconds(0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Picture before, after;
        ASSERT_TRUE(Capture(session, before));
        ASSERT_TRUE(SendKey(display, c.key, true));
        SleepSeconds(c.holdSeconds);
        ASSERT_TRUE(SendKey(display, c.key, false));
        SleepSeconds(0.1);
        ASSERT_TRUE(Capture(session, after));
        Coverage was = Figures(before), now = Figures(after);
        ASSERT_GT(was.count, MIN_FIGURE_PIXELS);
        ASSERT_GT(now.count, MIN_FIGURE_PIXELS);
        switch (c.effect) {
        case Effect::MovesLeft:
            EXPECT_LT(DominantShift(before, after, MAX_SHIFT), -MIN_SHIFT);
            break;
        case Effect::MovesRight:
            EXPECT_GT(DominantShift(before, after, MAX_SHIFT), MIN_SHIFT);
            break;
        case Effect::Nearer:
            EXPECT_GT(double(now.count), MIN_SCALE * double(was.count));
            break;
        case Effect::Farther:
            EXPECT_LT(MIN_SCALE * double(now.count), double(was.count));
            break;
        }
    }
    EXPECT_LT(NowSeconds() - session.run.startTime, 30.0) << "a scene reset fell into the run";
}

// With a cursor key held down, taking the focus from the window stops the camera:
// the figures had been moving, and afterwards they keep their place.
TEST(Crowd, LosingTheFocusStopsTheCameraWhileAKeyIsHeld) {
    // Held on, the key would move the figures 300 pixels or more (or out of the
    // picture) in the half second the still picture is watched; the camera's yaw
    // sway, levered about a pivot 4 units behind the camera, moves them at most 30.
    constexpr int MIN_SHIFT = 60, MAX_DRIFT = 80;
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, SCENE_PROGRAM, message)) << message;
    WaitUntilSettled(session);
    _XDisplay* display = session.server.display;
    FocusWindow(display, session.window);
    SleepSeconds(0.3);

    Picture start, picture;
    ASSERT_TRUE(Capture(session, start));
    ASSERT_GT(Figures(start).count, MIN_FIGURE_PIXELS);
    ASSERT_TRUE(SendKey(display, "Left", true));
    bool moving = false;
    double holdStart = NowSeconds();
    while (!moving && NowSeconds() - holdStart < 1.0) {
        ASSERT_TRUE(Capture(session, picture));
        moving = DominantShift(start, picture, MAX_SHIFT) > MIN_SHIFT;
    }
    RemoveFocus(display);
    ASSERT_TRUE(moving) << "the held key did not move the camera";

    // The focus change takes a moment to reach the program.
    SleepSeconds(0.5);
    Picture stopped, later;
    ASSERT_TRUE(Capture(session, stopped));
    SleepSeconds(0.5);
    ASSERT_TRUE(Capture(session, later));
    SendKey(display, "Left", false);
    ASSERT_GT(Figures(stopped).count, MIN_FIGURE_PIXELS);
    ASSERT_GT(Figures(later).count, MIN_FIGURE_PIXELS);
    EXPECT_LE(std::abs(DominantShift(stopped, later, MAX_SHIFT)), MAX_DRIFT);
    EXPECT_TRUE(IsRunning(session.run)) << SessionLog(session);
}
