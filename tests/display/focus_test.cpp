// The focus under a real window manager (openbox on Xorg): a held key stops moving the
// camera while another window has the focus and works again after; in full screen,
// switching away gives the desktop mode back until the scene has the focus again.
#include <gtest/gtest.h>

#include <cmath>

#include "support/checks.h"

// Figures start 1 to 3 units up and have all reached the ground within about 6.4 s.
constexpr double SETTLE_SECONDS = 7.0;
// A held key moves the figures' centre 100 pixels within a few steps; the camera's own
// sway and the figures' turning stay well below (see the e2e crowd tests).
constexpr double MIN_SHIFT = 100.0, MAX_DRIFT = 80.0;
// How long the program may take, under any load, for what the test waits for: it takes
// at most one step a frame, so a busy machine slows the scene down.
constexpr double SETTLE_DEADLINE = 60.0, HOLD_DEADLINE = 10.0;
constexpr long MIN_FIGURE_PIXELS = 500;

namespace {

bool OpenOpenbox(Desktop& desktop, std::string& message) {
    return OpenDesktop(desktop, FixtureConfig("desktop.conf"), WindowManager::Openbox, message) &&
           LaunchOnDesktop(desktop, message);
}

double FiguresCentre(Desktop& desktop) {
    Picture picture;
    if (!Capture(desktop.session, picture)) {
        return NAN;
    }
    Coverage figures = MeasureFigures(picture, 0, picture.height);
    return figures.count > MIN_FIGURE_PIXELS ? figures.centreX : NAN;
}

long FiguresCount(Desktop& desktop) {
    Picture picture;
    return Capture(desktop.session, picture) ? MeasureFigures(picture, 0, picture.height).count
                                             : -1;
}

// Holds the key until the figures cover a third less of the picture, at most
// HOLD_DEADLINE.
bool HoldUntilSmaller(Desktop& desktop, const char* key) {
    const long before = FiguresCount(desktop);
    SendKey(desktop.session.server.display, key, true);
    bool smaller = false;
    const double start = NowSeconds();
    while (!smaller && before > 0 && NowSeconds() - start < HOLD_DEADLINE) {
        const long now = FiguresCount(desktop);
        smaller = now >= 0 && 3 * now < 2 * before;
    }
    SendKey(desktop.session.server.display, key, false);
    return smaller;
}

// Holds the key until the figures' centre moves by at least MIN_SHIFT the given way
// (+1 right, -1 left), at most HOLD_DEADLINE; the key stays down when release is false.
bool HoldUntilMoved(Desktop& desktop, const char* key, int direction, bool release) {
    double before = FiguresCentre(desktop);
    SendKey(desktop.session.server.display, key, true);
    bool moved = false;
    double start = NowSeconds();
    while (!moved && NowSeconds() - start < HOLD_DEADLINE) {
        moved = direction * (FiguresCentre(desktop) - before) > MIN_SHIFT;
    }
    if (release) {
        SendKey(desktop.session.server.display, key, false);
    }
    return moved;
}

} // namespace

TEST(FocusUnderOpenbox, HeldKeyStopsWhileAnotherWindowHasTheFocusAndKeysWorkAgainAfter) {
    Desktop desktop;
    std::string message;
    bool opened = OpenOpenbox(desktop, message);
    if (!opened && desktop.unavailable) {
        GTEST_SKIP() << "Xorg cannot run for this user: " << message;
    }
    ASSERT_TRUE(opened) << message;
    _XDisplay* display = desktop.session.server.display;
    WindowId scene = desktop.session.window;
    WindowId other = OpenOtherWindow(display);
    ASSERT_TRUE(WaitForFocus(display, other, 10.0)) << "openbox gave the new window no focus";
    ActivateWindow(display, scene);
    ASSERT_TRUE(WaitForFocus(display, scene, 10.0));
    // Landed: SETTLE_SECONDS gone and the first report made, after 256 frames, so 256
    // steps or more taken however slowly the program runs.
    SleepSeconds(desktop.session.run.startTime + SETTLE_SECONDS - NowSeconds());
    WaitForReportCaption(desktop.session, SETTLE_DEADLINE);
    // Back until the figures are a third smaller, so that sideways moves show before a
    // figure leaves the picture.
    ASSERT_TRUE(HoldUntilSmaller(desktop, "Down")) << "the figures did not get smaller";

    ASSERT_TRUE(HoldUntilMoved(desktop, "Left", +1, false)) << "the held key moved nothing";
    ActivateWindow(display, other);
    ASSERT_TRUE(WaitForFocus(display, other, 10.0));
    // The focus change reaches the program the later the busier the machine: the figures
    // must come to rest within the deadline, three pictures half a second apart in their
    // place; a camera that went on would carry them out of the picture long before.
    double stopped = FiguresCentre(desktop);
    int stillWindows = 0;
    const double lostAt = NowSeconds();
    while (stillWindows < 2 && NowSeconds() - lostAt < HOLD_DEADLINE) {
        SleepSeconds(0.5);
        const double later = FiguresCentre(desktop);
        ASSERT_FALSE(std::isnan(later)) << "the figures left the picture";
        stillWindows =
            !std::isnan(stopped) && std::fabs(later - stopped) < MAX_DRIFT ? stillWindows + 1 : 0;
        stopped = later;
    }
    SendKey(display, "Left", false);
    EXPECT_EQ(stillWindows, 2) << "the camera moved without the focus";

    ActivateWindow(display, scene);
    ASSERT_TRUE(WaitForFocus(display, scene, 10.0));
    SleepSeconds(0.3);
    EXPECT_TRUE(HoldUntilMoved(desktop, "Right", -1, true)) << "keys do not work after the return";
    EXPECT_TRUE(IsRunning(desktop.session.run)) << SessionLog(desktop.session);
}

// SDL's default for a window that changed the mode: away it is minimised and the
// desktop mode is back; activated again it is in full screen once more.
TEST(FocusUnderOpenbox, SwitchingAwayFromFullScreenGivesBackTheDesktopUntilTheReturn) {
    Desktop desktop;
    std::string message;
    bool opened = OpenOpenbox(desktop, message);
    if (!opened && desktop.unavailable) {
        GTEST_SKIP() << "Xorg cannot run for this user: " << message;
    }
    ASSERT_TRUE(opened) << message;
    _XDisplay* display = desktop.session.server.display;
    WindowId scene = desktop.session.window;
    WindowId other = OpenOtherWindow(display);
    ASSERT_TRUE(WaitForFocus(display, other, 10.0));
    ActivateWindow(display, scene);
    ASSERT_TRUE(WaitForFocus(display, scene, 10.0));

    PressAltEnter(display);
    ASSERT_EQ(CheckCoversScreen(desktop), "");
    ActivateWindow(display, other);
    EXPECT_TRUE(WaitForMode(display, DESKTOP_WIDTH, DESKTOP_HEIGHT, 10.0))
        << "the mode stayed while the scene was away";
    EXPECT_TRUE(WaitForFocus(display, other, 10.0));
    SleepSeconds(0.5);
    EXPECT_FALSE(ReadWindowGeometry(display, scene).viewable) << "the scene was not minimised";

    ActivateWindow(display, scene);
    EXPECT_EQ(CheckCoversScreen(desktop), "") << "after the return";
    PressAltEnter(display);
    EXPECT_EQ(CheckFramedAndCentred(desktop), "");
    EXPECT_EQ(CheckEscapeGivesBackTheDesktop(desktop), "");
}
