// Windows of an X server as the tests read them: properties, the window tree as plain
// data, the top-level window of a client, caption, geometry and capture.
#pragma once

#include <string>
#include <vector>

#include "picture.h"

struct _XDisplay; // Xlib's Display, kept out of the tests' own files
using WindowId = unsigned long;

// A property's items as Xlib hands them (format 32 items as longs); found is false when
// the window has no such property of that type.
struct Property {
    bool found = false;
    int format = 0;
    std::vector<long> items; // format 32
    std::string bytes;       // format 8
};
// One XGetWindowProperty: at most maxItems items of the named property and type
// ("CARDINAL", "WINDOW", "UTF8_STRING").
Property ReadProperty(_XDisplay* display, WindowId window, const char* name, const char* type,
                      long maxItems);

// The window's _NET_WM_PID, or -1.
long WindowPid(_XDisplay* display, WindowId window);
// _NET_WM_NAME as UTF-8, "" when absent.
std::string ReadCaption(_XDisplay* display, WindowId window);
// WM_NAME, the property older window managers and xprop show, decoded from the encoding
// its type names (Latin-1 STRING, COMPOUND_TEXT, UTF8_STRING) into UTF-8; "" when absent.
std::string ReadLegacyCaption(_XDisplay* display, WindowId window);
// A window-valued property (_NET_SUPPORTING_WM_CHECK), or 0.
WindowId ReadWindowProperty(_XDisplay* display, WindowId window, const char* name);

// One window of the tree, as the one walk from the root finds it (parents before their
// children, children in stacking order from the bottom).
struct WindowEntry {
    WindowId window;
    WindowId parent; // 0 for the root
    int depth;       // 0 for the root
    long pid;        // _NET_WM_PID, or -1
};
std::vector<WindowEntry> ListWindows(_XDisplay* display);

// The first window of the list whose _NET_WM_PID is pid, or 0.
WindowId FindWindowOfProcess(_XDisplay* display, int pid);

// The window's top-level ancestor (a child of the root): the window manager's frame, or
// the window itself.
WindowId TopLevelOf(_XDisplay* display, WindowId window);
// True when ancestor is window or lies above it in the list's tree.
bool IsWithin(const std::vector<WindowEntry>& windows, WindowId window, WindowId ancestor);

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

// The client area as it is on the screen; false when it cannot be read.
bool CaptureWindow(_XDisplay* display, WindowId window, Picture& picture);
// A rectangle of a window (the root window for the screen), in its own coordinates.
bool CaptureArea(_XDisplay* display, WindowId window, int x, int y, int width, int height,
                 Picture& picture);
// The whole root window.
bool CaptureRoot(_XDisplay* display, Picture& picture);

// The longest time in which the window's contents did not change, over seconds of raw
// grabs taken one after another (a few milliseconds each); grabs counts them. A program
// that keeps drawing a moving scene changes them between any two grabs, so this is at
// least its longest gap between two frames. The whole seconds when no grab can be taken.
double LongestStillTime(_XDisplay* display, WindowId window, double seconds, int& grabs);

// A small window of the test's own, mapped, to take the focus from the program.
WindowId OpenOtherWindow(_XDisplay* display);
