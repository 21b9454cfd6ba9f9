// A desktop for the display tests: a private Xorg on the dummy video driver with real
// XRandR modes, optionally a window manager, and what a user sees of the screen.
#pragma once

#include <string>

#include "../../e2e/support/session.h"

enum class WindowManager { NoManager, Openbox, Xfwm4, I3 };

const char* WindowManagerName(WindowManager manager);

// A session on Xorg with a window manager (or none). The window manager's process
// group is ended before the session's program and server.
struct Desktop {
    Session session;
    WindowManager manager = WindowManager::NoManager;
    int managerPid = -1;
    bool unavailable = false; // Xorg cannot run for this user (never so as root)
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();
};

// Starts Xorg with the named fixture configuration (tests/display/fixtures) on a free
// display number, then the window manager, and waits until it manages the screen.
// When Xorg does not come up for a user other than root, unavailable is set: as root
// it always should, so the tests fail there and skip elsewhere.
bool OpenDesktop(Desktop& desktop, const std::string& configName, WindowManager manager,
                 std::string& message);

// Launches the program and waits until its window is shown, has the focus and is
// where the window manager puts it.
bool LaunchOnDesktop(Desktop& desktop, std::string& message);

// The mode shown by the screen's first active CRTC, as XRandR gives it.
struct ScreenMode {
    int x, y, width, height; // width 0 when there is none
};
ScreenMode ReadScreenMode(_XDisplay* display);

// What the screen shows: the root window over the CRTC's area.
bool CaptureScreen(_XDisplay* display, Picture& picture);

// Pixels that are black or nearly (every channel below 24): parts of the screen that
// no window covers, or a letterbox.
long CountBlackPixels(const Picture& picture, int x, int y, int width, int height);

// The window's top-level ancestor: the window manager's frame, or the window itself.
WindowId TopLevelOf(_XDisplay* display, WindowId window);

// True when the input focus is on the window or on its frame.
bool HasInputFocus(_XDisplay* display, WindowId window);

// The window manager's own full-screen command, as wmctrl -b add,fullscreen sends it.
void RequestWindowManagerFullScreen(_XDisplay* display, WindowId window, bool on);

// Asks the window manager to activate a window, as a task bar does.
void ActivateWindow(_XDisplay* display, WindowId window);

// A small window of the test's own, mapped, to take the focus from the program.
WindowId OpenOtherWindow(_XDisplay* display);
