// Full screen on a real X server (Xorg, dummy driver, a 1920x1080 desktop with a real
// 1024x768 mode): without a window manager and under openbox, xfwm4 and i3, by
// Alt+Enter and by the window manager's own command; the desktop mode given back on
// every way out; a display without the 1024x768 mode.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "support/checks.h"

#define OPEN_DESKTOP(desktop, config, manager)                                                     \
    do {                                                                                           \
        std::string message;                                                                       \
        bool opened = OpenDesktop(desktop, FixtureConfig(config), manager, message);               \
        if (!opened && desktop.unavailable) {                                                      \
            GTEST_SKIP() << "Xorg cannot run for this user: " << message;                          \
        }                                                                                          \
        ASSERT_TRUE(opened) << message;                                                            \
        ASSERT_TRUE(LaunchOnDesktop(desktop, message)) << message;                                 \
    } while (false)

class FullScreen : public testing::TestWithParam<WindowManager> {};

// Alt+Enter, then the window manager's own command: each time the real mode, the
// window unframed at the origin and sky over the whole screen; back again the
// desktop mode and the framed, centred window with the focus.
TEST_P(FullScreen, CoversTheScreenAndComesBack) {
    Desktop desktop;
    OPEN_DESKTOP(desktop, "desktop.conf", GetParam());
    _XDisplay* display = desktop.session.server.display;
    WindowId window = desktop.session.window;
    EXPECT_EQ(CheckFramedAndCentred(desktop), "") << "at the start";

    PressAltEnter(display);
    EXPECT_EQ(CheckCoversScreen(desktop), "") << "after Alt+Enter";
    PressAltEnter(display);
    EXPECT_EQ(CheckFramedAndCentred(desktop), "") << "after Alt+Enter again";

    if (GetParam() != WindowManager::NoManager) {
        RequestWindowManagerFullScreen(display, window, true);
        EXPECT_EQ(CheckCoversScreen(desktop), "") << "after the window manager's command";
        RequestWindowManagerFullScreen(display, window, false);
        EXPECT_EQ(CheckFramedAndCentred(desktop), "") << "after leaving by the command";
        // Entered by the command, left by Alt+Enter.
        RequestWindowManagerFullScreen(display, window, true);
        EXPECT_EQ(CheckCoversScreen(desktop), "") << "after the command once more";
        PressAltEnter(display);
        EXPECT_EQ(CheckFramedAndCentred(desktop), "") << "after Alt+Enter from there";
    }
    EXPECT_TRUE(IsRunning(desktop.session.run)) << SessionLog(desktop.session);
    EXPECT_EQ(CheckEscapeGivesBackTheDesktop(desktop), "");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreen,
                         testing::Values(WindowManager::NoManager, WindowManager::Openbox,
                                         WindowManager::Xfwm4, WindowManager::I3),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(WindowManagerName(info.param));
                         });

enum class WayOut { Escape, Close, Terminate, Interrupt, HangUp, Fault };

// Every way out of full screen leaves the desktop mode on the screen, with the exit
// the program gives for it: 0 for a quit, the signal's own end for a hang-up or a fault.
TEST(FullScreenWayOut, EveryWayOutGivesBackTheDesktopMode) {
    struct Case {
        const char* name;
        WayOut how;
        int exitCode; // or, below, the ending signal
        int endingSignal;
    };
    const Case cases[] = {
        {"Escape", WayOut::Escape, 0, 0},       {"close request", WayOut::Close, 0, 0},
        {"SIGTERM", WayOut::Terminate, 0, 0},   {"SIGINT", WayOut::Interrupt, 0, 0},
        {"SIGHUP", WayOut::HangUp, -1, SIGHUP}, {"SIGSEGV", WayOut::Fault, -1, SIGSEGV},
    };
    // The fault case must leave no core file behind.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    Desktop desktop;
    std::string message;
    bool opened =
        OpenDesktop(desktop, FixtureConfig("desktop.conf"), WindowManager::NoManager, message);
    if (!opened && desktop.unavailable) {
        GTEST_SKIP() << "Xorg cannot run for this user: " << message;
    }
    ASSERT_TRUE(opened) << message;
    _XDisplay* display = desktop.session.server.display;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LaunchOnDesktop(desktop, message)) << message;
        PressAltEnter(display);
        ASSERT_EQ(CheckCoversScreen(desktop), "");
        switch (c.how) {
        case WayOut::Escape:
            TapKey(display, "Escape");
            break;
        case WayOut::Close:
            SendCloseRequest(display, desktop.session.window);
            break;
        case WayOut::Terminate:
            SendSignal(desktop.session.run, SIGTERM);
            break;
        case WayOut::Interrupt:
            SendSignal(desktop.session.run, SIGINT);
            break;
        case WayOut::HangUp:
            SendSignal(desktop.session.run, SIGHUP);
            break;
        case WayOut::Fault:
            SendSignal(desktop.session.run, SIGSEGV);
            break;
        }
        ExitResult result = WaitForExit(desktop.session.run, EXIT_TIMEOUT);
        ASSERT_TRUE(result.inTime) << SessionLog(desktop.session);
        if (c.endingSignal == 0) {
            EXPECT_TRUE(result.exited) << "signal " << result.signal;
            EXPECT_EQ(result.exitCode, c.exitCode);
        } else {
            EXPECT_FALSE(result.exited) << "exit code " << result.exitCode;
            EXPECT_EQ(result.signal, c.endingSignal);
        }
        EXPECT_TRUE(WaitForMode(display, DESKTOP_WIDTH, DESKTOP_HEIGHT, 2.0));
    }
}

// Without a 1024x768 mode Alt+Enter leaves mode and window alone. The window manager's
// command still makes the window cover the 1920x1080 screen: the scene then fills
// the largest centred 4:3 area, 1440x1080, with black bars at the sides, until the
// window is 1024x768 again.
TEST(FullScreenWithoutTheMode, KeepsTheWindowAndLetterboxesTheWindowManagersFullScreen) {
    Desktop desktop;
    OPEN_DESKTOP(desktop, "desktop_without_1024.conf", WindowManager::Openbox);
    _XDisplay* display = desktop.session.server.display;
    WindowId window = desktop.session.window;

    PressAltEnter(display);
    SleepSeconds(1.0);
    EXPECT_EQ(CheckFramedAndCentred(desktop), "") << "after Alt+Enter";

    RequestWindowManagerFullScreen(display, window, true);
    ASSERT_TRUE(WaitForGeometry(display, window, 0, 0, DESKTOP_WIDTH, DESKTOP_HEIGHT, 10.0))
        << SessionLog(desktop.session);
    ScreenMode mode = ReadScreenMode(display);
    EXPECT_EQ(mode.width, DESKTOP_WIDTH);
    EXPECT_EQ(mode.height, DESKTOP_HEIGHT);
    SleepSeconds(0.5);
    Picture screen;
    ASSERT_TRUE(CaptureScreen(display, screen));
    ASSERT_EQ(screen.width, DESKTOP_WIDTH);
    constexpr int BAR = (DESKTOP_WIDTH - 1440) / 2;
    EXPECT_EQ(CountBlackPixels(screen, 0, 0, BAR, DESKTOP_HEIGHT), BAR * DESKTOP_HEIGHT);
    EXPECT_EQ(CountBlackPixels(screen, DESKTOP_WIDTH - BAR, 0, BAR, DESKTOP_HEIGHT),
              BAR * DESKTOP_HEIGHT);
    // The scene's own area is drawn from edge to edge, top and bottom rows included: its
    // corners are sky, or a figure that happens to stand there, never the black around it.
    Picture scene;
    scene.width = 1440;
    scene.height = DESKTOP_HEIGHT;
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < scene.width; ++x) {
            scene.pixels.push_back(screen.pixels[std::size_t(y) * screen.width + BAR + x]);
        }
    }
    EXPECT_LT(CountBlackPixels(scene, 0, 0, scene.width, scene.height), 3000);
    for (int corner :
         {0, scene.width - 1, (scene.height - 1) * scene.width, scene.height * scene.width - 1}) {
        EXPECT_FALSE(IsBlackPixel(scene.pixels[std::size_t(corner)], 8))
            << std::hex << scene.pixels[std::size_t(corner)];
    }

    RequestWindowManagerFullScreen(display, window, false);
    EXPECT_EQ(CheckFramedAndCentred(desktop), "") << "after leaving by the command";
    SleepSeconds(0.3);
    Picture framed;
    ASSERT_TRUE(CaptureWindow(display, window, framed));
    EXPECT_LT(CountBlackPixels(framed, 0, 0, framed.width, framed.height), 3000);
    // Framed again, the scene fills the window to its corners (sky, or a figure there).
    EXPECT_FALSE(IsBlackPixel(framed.pixels[0], 8)) << std::hex << framed.pixels[0];
    EXPECT_FALSE(IsBlackPixel(framed.pixels.back(), 8)) << std::hex << framed.pixels.back();
    EXPECT_EQ(CheckEscapeGivesBackTheDesktop(desktop), "");
}
