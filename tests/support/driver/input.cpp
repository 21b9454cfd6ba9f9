// Input and requests to X clients, on the XTEST extension and client messages.
#include "input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "process.h"

namespace {

Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

} // namespace

bool SendKey(_XDisplay* display, const char* keyName, bool down) {
    KeySym symbol = XStringToKeysym(keyName);
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool TapKey(_XDisplay* display, const char* keyName) {
    return SendKey(display, keyName, true) && SendKey(display, keyName, false);
}

void PressAltEnter(_XDisplay* display) {
    SendKey(display, "Alt_L", true);
    TapKey(display, "Return");
    SendKey(display, "Alt_L", false);
}

void MovePointer(_XDisplay* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

void ClickButton(_XDisplay* display, int button) {
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XSync(display, False);
    SleepSeconds(0.1); // a press held as a hand holds it
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

void FocusWindow(_XDisplay* display, WindowId window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    WindowGeometry geometry = ReadWindowGeometry(display, window);
    XWarpPointer(display, None, window, 0, 0, 0, 0, geometry.width / 2, geometry.height / 2);
    XSync(display, False);
}

void RemoveFocus(_XDisplay* display) {
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XSync(display, False);
}

bool HasInputFocus(_XDisplay* display, WindowId window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window || (focus != 0 && focus == TopLevelOf(display, window));
}

void SendCloseRequest(_XDisplay* display, WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(Intern(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

namespace {

// An EWMH client message to the root, as pagers and wmctrl send them.
void SendToRoot(Display* display, WindowId window, const char* type, long first, long second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[3] = 2; // the source: a pager, acting for the user
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

} // namespace

void RequestWindowManagerFullScreen(_XDisplay* display, WindowId window, bool on) {
    SendToRoot(display, window, "_NET_WM_STATE", on ? 1 : 0,
               long(Intern(display, "_NET_WM_STATE_FULLSCREEN")));
}

void ActivateWindow(_XDisplay* display, WindowId window) {
    // For _NET_ACTIVE_WINDOW the first item is the source, the second a time.
    SendToRoot(display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void WatchWindow(_XDisplay* display, WindowId window) {
    XSelectInput(display, window, PropertyChangeMask);
    // A client asks for full screen with a client message to the root, sent with
    // the substructure masks; selecting one of them lets us see it without being
    // a window manager.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
}

void CollectWindowEvents(_XDisplay* display, WindowId window, WindowEvents& events) {
    Atom nameAtom = Intern(display, "_NET_WM_NAME");
    Atom stateAtom = Intern(display, "_NET_WM_STATE");
    Atom fullScreenAtom = Intern(display, "_NET_WM_STATE_FULLSCREEN");
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == window &&
            event.xproperty.atom == nameAtom) {
            ++events.captionChanges;
        }
        if (event.type == ClientMessage && event.xclient.window == window &&
            event.xclient.message_type == stateAtom && event.xclient.format == 32) {
            bool names = Atom(event.xclient.data.l[1]) == fullScreenAtom ||
                         Atom(event.xclient.data.l[2]) == fullScreenAtom;
            if (names && event.xclient.data.l[0] == 1) {
                ++events.fullScreenAdds;
            }
            if (names && event.xclient.data.l[0] == 0) {
                ++events.fullScreenRemoves;
            }
        }
    }
}
