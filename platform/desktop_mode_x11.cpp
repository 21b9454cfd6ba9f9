// The desktop mode on X11: the CRTCs as XRandR reports them, set again over a fresh
// connection. Under Wayland the program changes no mode.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

#include "platform/desktop_mode.h"

constexpr int NOTED_CRTC_LIMIT = 8, NOTED_OUTPUT_LIMIT = 8;
constexpr int DISPLAY_NAME_LIMIT = 256;

struct NotedCrtc {
    RRCrtc crtc;
    int x, y;
    RRMode mode;
    Rotation rotation;
    int outputCount;
    RROutput outputs[NOTED_OUTPUT_LIMIT];
};

// Filled before the switch and only read afterwards, by the handler: plain storage,
// nothing to allocate when the process is failing.
struct NotedDesktop {
    char displayName[DISPLAY_NAME_LIMIT];
    int width, height, widthMm, heightMm; // of the screen, which a smaller mode shrinks
    int crtcCount;
    NotedCrtc crtcs[NOTED_CRTC_LIMIT];
};

namespace {

NotedDesktop noted;

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

void NoteDesktopMode(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    const char* name = DisplayString(display);
    if (name == nullptr || std::strlen(name) >= DISPLAY_NAME_LIMIT) {
        return;
    }
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return;
    }
    NotedDesktop desktop{};
    std::strcpy(desktop.displayName, name);
    int screen = DefaultScreen(display);
    desktop.width = DisplayWidth(display, screen);
    desktop.height = DisplayHeight(display, screen);
    desktop.widthMm = DisplayWidthMM(display, screen);
    desktop.heightMm = DisplayHeightMM(display, screen);
    for (int i = 0; i < resources->ncrtc && desktop.crtcCount < NOTED_CRTC_LIMIT; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr) {
            continue;
        }
        if (crtc->mode != None && crtc->noutput > 0) {
            NotedCrtc& entry = desktop.crtcs[desktop.crtcCount++];
            entry = {resources->crtcs[i], crtc->x, crtc->y, crtc->mode, crtc->rotation, 0, {}};
            for (int o = 0; o < crtc->noutput && o < NOTED_OUTPUT_LIMIT; ++o) {
                entry.outputs[entry.outputCount++] = crtc->outputs[o];
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    noted = desktop;
}

void RestoreNotedDesktopMode() {
    if (noted.crtcCount == 0) {
        return;
    }
    Display* display = XOpenDisplay(noted.displayName);
    if (display == nullptr) {
        return;
    }
    // Xlib's default handler would end the process with code 1 instead of the signal.
    XSetErrorHandler(IgnoreXError);
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources != nullptr) {
        // The screen first: the desktop's modes do not fit into a shrunken one.
        XRRSetScreenSize(display, DefaultRootWindow(display), noted.width, noted.height,
                         noted.widthMm, noted.heightMm);
        for (int i = 0; i < noted.crtcCount; ++i) {
            NotedCrtc& entry = noted.crtcs[i];
            XRRSetCrtcConfig(display, resources, entry.crtc, CurrentTime, entry.x, entry.y,
                             entry.mode, entry.rotation, entry.outputs, entry.outputCount);
        }
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display); // flushes the requests
}
