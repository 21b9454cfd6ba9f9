// The window manager's view of the window on X11, read from its EWMH properties.
// Under Wayland the compositor always carries out full-screen requests, and its own
// full-screen state asks for no mode switch.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/window_manager.h"

struct X11Window {
    Display* display;
    Window window;
};

namespace {

// The X11 connection and window behind the SDL window; display null elsewhere.
X11Window FindX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return {nullptr, 0};
    }
    return {info.info.x11.display, info.info.x11.window};
}

// A window named in a property may be gone by the time it is read; Xlib's default
// handler would end the program for that.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The 32-bit values of a property (atoms or windows), at most limit of them.
int ReadProperty(Display* display, Window window, const char* name, Atom type,
                 unsigned long* values, int limit) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int read = 0;
    XSync(display, False);
    int (*previousHandler)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, limit, False,
                           type, &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (actualType == type && format == 32) {
            // Xlib hands 32-bit items out as longs.
            const long* items = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count && read < limit; ++i) {
                values[read++] = static_cast<unsigned long>(items[i]);
            }
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    return read;
}

bool ListsAtom(const unsigned long* atoms, int count, Atom atom) {
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == atom) {
            return true;
        }
    }
    return false;
}

} // namespace

bool WindowManagerDoesFullScreen(SDL_Window* window) {
    X11Window x11 = FindX11Window(window);
    if (x11.display == nullptr) {
        return true;
    }
    Window root = DefaultRootWindow(x11.display);
    // A running EWMH window manager names its check window on the root and on the
    // check window itself; a name left behind by one that ended points nowhere.
    unsigned long check = 0, echo = 0;
    if (ReadProperty(x11.display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1) != 1 ||
        ReadProperty(x11.display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &echo, 1) != 1 ||
        echo != check) {
        return false;
    }
    constexpr int SUPPORTED_LIMIT = 1024;
    static unsigned long supported[SUPPORTED_LIMIT];
    int count =
        ReadProperty(x11.display, root, "_NET_SUPPORTED", XA_ATOM, supported, SUPPORTED_LIMIT);
    return ListsAtom(supported, count, XInternAtom(x11.display, "_NET_WM_STATE_FULLSCREEN", False));
}

bool IsFullScreenByWindowManager(SDL_Window* window) {
    X11Window x11 = FindX11Window(window);
    if (x11.display == nullptr) {
        return false;
    }
    constexpr int STATE_LIMIT = 64;
    unsigned long states[STATE_LIMIT];
    int count =
        ReadProperty(x11.display, x11.window, "_NET_WM_STATE", XA_ATOM, states, STATE_LIMIT);
    return ListsAtom(states, count, XInternAtom(x11.display, "_NET_WM_STATE_FULLSCREEN", False));
}

bool IsWindowManagerStateChange(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x11 = event.syswm.msg->msg.x11.event;
    if (x11.type != PropertyNotify) {
        return false;
    }
    // Interned once: a frame's events cost no round trip.
    static Atom stateAtom = XInternAtom(x11.xproperty.display, "_NET_WM_STATE", False);
    return x11.xproperty.atom == stateAtom;
}
