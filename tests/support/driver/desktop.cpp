// Xorg, window managers and XRandR for the tests on a real X server.

// XRender's Picture, which Xrandr.h brings along, would clash with the tests' own.
#define Picture XRenderPictureId
#include <X11/extensions/Xrandr.h>
#undef Picture

#include "desktop.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

constexpr double MANAGER_TIMEOUT = 15.0, MANAGER_STOP_GRACE = 3.0;

const char* WindowManagerName(WindowManager manager) {
    switch (manager) {
    case WindowManager::NoManager:
        return "none";
    case WindowManager::Openbox:
        return "openbox";
    case WindowManager::Xfwm4:
        return "xfwm4";
    case WindowManager::I3:
        return "i3";
    }
    return "?";
}

Desktop::~Desktop() {
    // The whole group: dbus-run-session's bus and xfwm4, i3's bar.
    EndProcess(managerPid, MANAGER_STOP_GRACE, true);
    managerPid = -1;
}

namespace {

// An EWMH window manager has announced itself on the root.
bool WindowManagerRuns(Display* display) {
    WindowId check =
        ReadWindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    return check != 0 && ReadWindowProperty(display, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

// The command that starts the window manager, with files of its own in directory.
std::vector<std::string> ManagerCommand(WindowManager manager, const std::string& directory) {
    switch (manager) {
    case WindowManager::Openbox:
        return {"openbox", "--sm-disable"};
    case WindowManager::Xfwm4:
        // xfwm4 reads its settings over a session bus.
        return {"dbus-run-session", "--", "xfwm4", "--compositor=off"};
    case WindowManager::I3: {
        // Our own configuration: no key bindings (Alt+Enter reaches the program) and
        // no status bar (it would take a strip of the screen). Without its first line
        // i3 takes the file for an old one, converts it and adds a bar.
        std::string config = directory + "/i3.conf";
        WriteWholeFile(config,
                       "# i3 config file (v4)\nfont pango:monospace 8\nfocus_follows_mouse no\n");
        return {"i3", "-c", config};
    }
    case WindowManager::NoManager:
        break;
    }
    return {};
}

bool StartWindowManager(Desktop& desktop, std::string& message) {
    std::string directory = desktop.session.directory + "/home";
    mkdir(directory.c_str(), 0700);
    std::vector<std::string> words = ManagerCommand(desktop.manager, desktop.session.directory);
    // Its settings, caches and sockets stay inside the session directory.
    std::vector<std::string> environment =
        EnvironmentWithout({"DISPLAY=", "XDG_", "DBUS_", "WAYLAND_DISPLAY="});
    environment.push_back("DISPLAY=" + DisplayName(desktop.session.server));
    environment.push_back("XDG_CONFIG_HOME=" + directory);
    environment.push_back("XDG_CACHE_HOME=" + directory);
    environment.push_back("XDG_RUNTIME_DIR=" + directory);
    words[0] = FindOnPath(words[0]);
    std::string logPath = desktop.session.directory + "/manager.log";
    int logFd = OpenLog(logPath, true);
    desktop.managerPid = SpawnChild(words, &environment, logFd, logFd, true);
    if (logFd >= 0) {
        close(logFd);
    }
    if (desktop.managerPid < 0) {
        message = "cannot start the window manager";
        return false;
    }
    double start = NowSeconds();
    while (NowSeconds() - start < MANAGER_TIMEOUT) {
        if (WindowManagerRuns(desktop.session.server.display)) {
            return true;
        }
        int status = 0;
        if (waitpid(desktop.managerPid, &status, WNOHANG) == desktop.managerPid) {
            desktop.managerPid = -1;
            break;
        }
        SleepSeconds(0.02);
    }
    message = std::string(WindowManagerName(desktop.manager)) +
              " did not come up: " + ReadWholeFile(logPath);
    return false;
}

} // namespace

bool OpenDesktop(Desktop& desktop, const std::string& configPath, WindowManager manager,
                 std::string& message) {
    Session& session = desktop.session;
    desktop.manager = manager;
    session.directory = MakeTempDirectory();
    if (session.directory.empty()) {
        message = "no temp directory";
        return false;
    }
    std::string logPath = session.directory + "/xvfb.log"; // read by SessionLog
    if (!StartXServer(session.server,
                      {"Xorg", "-config", configPath, "-noreset", "-nolisten", "tcp", "-logfile",
                       session.directory + "/xorg.log", "-novtswitch", "-sharevts"},
                      logPath)) {
        desktop.unavailable = geteuid() != 0;
        message = "Xorg did not come up: " + ReadWholeFile(logPath);
        return false;
    }
    return manager == WindowManager::NoManager || StartWindowManager(desktop, message);
}

bool LaunchOnDesktop(Desktop& desktop, std::string& message) {
    Session& session = desktop.session;
    if (!LaunchInSession(session, ProgramUnderTest(), message) ||
        !WaitUntilShown(session, message)) {
        return false;
    }
    Display* display = session.server.display;
    // A window manager places and focuses the window a moment after it is mapped.
    double start = NowSeconds();
    while (NowSeconds() - start < WINDOW_TIMEOUT) {
        bool placed = desktop.manager == WindowManager::NoManager ||
                      TopLevelOf(display, session.window) != session.window;
        if (placed && HasInputFocus(display, session.window)) {
            SleepSeconds(0.2); // its last configure
            return true;
        }
        SleepSeconds(0.02);
    }
    message = "the window never got the focus: " + SessionLog(session);
    return false;
}

ScreenMode ReadScreenMode(_XDisplay* display) {
    ScreenMode mode{0, 0, 0, 0};
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return mode;
    }
    for (int i = 0; i < resources->ncrtc && mode.width == 0; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc != nullptr && crtc->mode != None) {
            mode = {crtc->x, crtc->y, int(crtc->width), int(crtc->height)};
        }
        if (crtc != nullptr) {
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeScreenResources(resources);
    return mode;
}

bool CaptureScreen(_XDisplay* display, Picture& picture) {
    ScreenMode mode = ReadScreenMode(display);
    return mode.width > 0 && CaptureArea(display, DefaultRootWindow(display), mode.x, mode.y,
                                         mode.width, mode.height, picture);
}

// Polls the condition every 20 ms until it holds or the timeout; at least once.
template <typename Condition> static bool WaitUntil(Condition holds, double timeoutSeconds) {
    double start = NowSeconds();
    do {
        if (holds()) {
            return true;
        }
        SleepSeconds(0.02);
    } while (NowSeconds() - start < timeoutSeconds);
    return false;
}

bool WaitForMode(_XDisplay* display, int width, int height, double timeoutSeconds) {
    return WaitUntil(
        [&] {
            ScreenMode mode = ReadScreenMode(display);
            return mode.width == width && mode.height == height;
        },
        timeoutSeconds);
}

bool WaitForGeometry(_XDisplay* display, WindowId window, int x, int y, int width, int height,
                     double timeoutSeconds) {
    return WaitUntil(
        [&] {
            WindowGeometry g = ReadWindowGeometry(display, window);
            return g.viewable && g.x == x && g.y == y && g.width == width && g.height == height;
        },
        timeoutSeconds);
}

bool WaitForFocus(_XDisplay* display, WindowId window, double timeoutSeconds) {
    return WaitUntil([&] { return HasInputFocus(display, window); }, timeoutSeconds);
}
