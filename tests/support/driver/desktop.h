// A desktop: a private Xorg on the dummy video driver with real XRandR modes, optionally
// a window manager, and what a user sees of the screen.
#pragma once

#include <string>

#include "session.h"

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

// Starts Xorg with the configuration file at configPath, then the window manager, and
// waits until it manages the screen. When Xorg does not come up for a user other than
// root, unavailable is set: as root it always should, so tests fail there and skip
// elsewhere.
bool OpenDesktop(Desktop& desktop, const std::string& configPath, WindowManager manager,
                 std::string& message);

// Launches the program under test and waits until its window is shown, has the focus
// and is where the window manager puts it.
bool LaunchOnDesktop(Desktop& desktop, std::string& message);

// The mode shown by the screen's first active CRTC, as XRandR gives it.
struct ScreenMode {
    int x, y, width, height; // width 0 when there is none
};
ScreenMode ReadScreenMode(_XDisplay* display);

// What the screen shows: the root window over the CRTC's area.
bool CaptureScreen(_XDisplay* display, Picture& picture);

// Bounded waits for what a switch changes: the screen's mode, the window's client area
// at this place and size, the focus on the window or its frame.
bool WaitForMode(_XDisplay* display, int width, int height, double timeoutSeconds);
bool WaitForGeometry(_XDisplay* display, WindowId window, int x, int y, int width, int height,
                     double timeoutSeconds);
bool WaitForFocus(_XDisplay* display, WindowId window, double timeoutSeconds);
