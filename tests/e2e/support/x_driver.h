// Our own X11 driver for the end-to-end tests: a private Xvfb, the program's window
// found by its pid, its caption and picture, keys through XTEST, focus and close requests.
#pragma once

#include <string>
#include <vector>

#include "picture.h"

struct _XDisplay; // Xlib's Display, kept out of the tests' own files
using WindowId = unsigned long;

struct XServer {
    int displayNumber = -1;
    int pid = -1;
    _XDisplay* display = nullptr; // our own connection to it
};

constexpr int SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;

// Starts Xvfb :N (1024x768x24, no TCP) on a free display number from 90 up, and
// connects to it; false when no server came up within a bounded time. The server's
// output goes to logPath.
bool StartXServer(XServer& server, const std::string& logPath);
// The same with another server: command is the program and its arguments, and the
// display argument goes right after the program.
bool StartXServerWith(XServer& server, const std::vector<std::string>& command,
                      const std::string& logPath);
void StopXServer(XServer& server);
std::string DisplayName(const XServer& server);

// One walk of the window tree: a window whose _NET_WM_PID is pid, or 0.
WindowId FindWindowOfProcess(_XDisplay* display, int pid);

struct WindowGeometry {
    bool exists;
    bool viewable;
    int x, y; // of the client area, on the screen
    int width, height;
};
WindowGeometry ReadWindowGeometry(_XDisplay* display, WindowId window);

// WM_NORMAL_HINTS: the size limits the window asks for (0 when absent).
struct SizeLimits {
    int minWidth, minHeight, maxWidth, maxHeight;
};
SizeLimits ReadSizeLimits(_XDisplay* display, WindowId window);

// _NET_WM_NAME as UTF-8, "" when absent.
std::string ReadCaption(_XDisplay* display, WindowId window);

// The client area as it is on the screen; false when it cannot be read.
bool CaptureWindow(_XDisplay* display, WindowId window, Picture& picture);
// A rectangle of a window (the root window for the screen), in its own coordinates.
bool CaptureArea(_XDisplay* display, WindowId window, int x, int y, int width, int height,
                 Picture& picture);

// Presses or releases a key named by its keysym name ("Left", "KP_Left", "Escape").
bool SendKey(_XDisplay* display, const char* keyName, bool down);
bool TapKey(_XDisplay* display, const char* keyName);

// Gives the window the input focus and puts the pointer inside it; there is no
// window manager under a bare Xvfb to do either.
void FocusWindow(_XDisplay* display, WindowId window);
// Takes the focus away from every window: keyboard input then goes nowhere.
void RemoveFocus(_XDisplay* display);

// What a window manager's close button sends: WM_PROTOCOLS / WM_DELETE_WINDOW.
void SendCloseRequest(_XDisplay* display, WindowId window);

// Events the tests count: caption changes of the window, and the EWMH requests
// (client messages to the root) that add or remove its full-screen state.
struct WindowEvents {
    int captionChanges;
    int fullScreenAdds;
    int fullScreenRemoves;
};
void WatchWindow(_XDisplay* display, WindowId window);
void CollectWindowEvents(_XDisplay* display, WindowId window, WindowEvents& events);
