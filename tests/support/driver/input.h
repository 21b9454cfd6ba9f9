// What a user (or a window manager, a pager) does to an X client: keys and the pointer
// through XTEST, focus, the close request, EWMH messages; and the events tests count.
#pragma once

#include "x_windows.h"

// Presses or releases a key named by its keysym name ("Left", "KP_Left", "Escape").
bool SendKey(_XDisplay* display, const char* keyName, bool down);
bool TapKey(_XDisplay* display, const char* keyName);
void PressAltEnter(_XDisplay* display);

// Moves the pointer to (x, y) of the screen; presses and releases a button there.
void MovePointer(_XDisplay* display, int x, int y);
void ClickButton(_XDisplay* display, int button);

// Gives the window the input focus and puts the pointer inside it; there is no
// window manager under a bare Xvfb to do either.
void FocusWindow(_XDisplay* display, WindowId window);
// Takes the focus away from every window: keyboard input then goes nowhere.
void RemoveFocus(_XDisplay* display);
// True when the input focus is on the window or on its frame.
bool HasInputFocus(_XDisplay* display, WindowId window);

// What a window manager's close button sends: WM_PROTOCOLS / WM_DELETE_WINDOW.
void SendCloseRequest(_XDisplay* display, WindowId window);

// The window manager's own full-screen command, as wmctrl -b add,fullscreen sends it.
void RequestWindowManagerFullScreen(_XDisplay* display, WindowId window, bool on);
// Asks the window manager to activate a window, as a task bar does.
void ActivateWindow(_XDisplay* display, WindowId window);

// Events the tests count: caption changes of the window, and the EWMH requests
// (client messages to the root) that add or remove its full-screen state.
struct WindowEvents {
    int captionChanges;
    int fullScreenAdds;
    int fullScreenRemoves;
};
void WatchWindow(_XDisplay* display, WindowId window);
void CollectWindowEvents(_XDisplay* display, WindowId window, WindowEvents& events);
