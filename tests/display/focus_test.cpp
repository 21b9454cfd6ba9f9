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
constexpr double MIN_SHIFT = 100.0, MAX_DRIFT = 80.0, HOLD_LIMIT = 0.8;
constexpr long MIN_FIGURE_PIXELS = 500;

static bool OpenOpenbox(Desktop& desktop, std::string& message) {
    return OpenDesktop(desktop, FixtureConfig("desktop.conf"), WindowManager::Openbox, message) &&
           LaunchOnDesktop(desktop, message);
}

static double FiguresCentre(Desktop& desktop) {
    Picture picture;
    if (!Capture(desktop.session, picture)) {
        return NAN;
    }
    Coverage figures = MeasureFigures(picture, 0, picture.height);
    return figures.count > MIN_FIGURE_PIXELS ? figures.centreX : NAN;
}

// Holds the key until the figures' centre moves by at least MIN_SHIFT the given way
// (+1 right, -1 left), at most HOLD_LIMIT; the key stays down when release is false.
static bool HoldUntilMoved(Desktop& desktop, const char* key, int direction, bool release) {
    double before = FiguresCentre(desktop);
    SendKey(desktop.session.server.display, key, true);
    bool moved = false;
    double start = NowSeconds();
    while (!moved && NowSeconds() - start < HOLD_LIMIT) {
        moved = direction * (FiguresCentre(desktop) - before) > MIN_SHIFT;
    }
    if (release) {
        SendKey(desktop.session.server.display, key, false);
    }
    return moved;
}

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
    SleepSeconds(desktop.session.run.startTime + SETTLE_SECONDS - NowSeconds());
    // One unit back, so that sideways moves show before a figure leaves the picture.
    SendKey(display, "Down", true);
    SleepSeconds(0.5);
    SendKey(display, "Down", false);
    SleepSeconds(0.1);

    ASSERT_TRUE(HoldUntilMoved(desktop, "Left", +1, false)) << "the held key moved nothing";
    ActivateWindow(display, other);
    ASSERT_TRUE(WaitForFocus(display, other, 10.0));
    SleepSeconds(0.3); // the focus change reaches the program
    double stopped = FiguresCentre(desktop);
    SleepSeconds(0.5);
    double later = FiguresCentre(desktop);
    SendKey(display, "Left", false);
    ASSERT_FALSE(std::isnan(stopped) || std::isnan(later)) << "the figures left the picture";
    EXPECT_LT(std::fabs(later - stopped), MAX_DRIFT) << "the camera moved without the focus";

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
