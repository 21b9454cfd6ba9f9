// Xorg, window managers, XRandR and the EWMH requests of the display tests.

// XRender's Picture, which Xrandr.h brings along, would clash with the tests' own.
#define Picture XRenderPictureId
#include <X11/extensions/Xrandr.h>
#undef Picture

#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

// Builds a private desktop from an Xorg server and, when asked, a window manager in a process
// group of its own, then reads and drives it over the session's X connection. OpenDesktop has to
// come first, because it fills in the session directory and server that StartWindowManager and
// LaunchOnDesktop work with; LaunchOnDesktop then waits on the session's window. The functions
// that query the screen keep no state and ask the server afresh at each call. Starting and
// launching poll against a time limit and report failure as false with a text in message.
extern char** environ;

// In seconds: how long a manager may take to announce itself, and how long its group gets between
// SIGTERM and SIGKILL.
constexpr double MANAGER_TIMEOUT = 15.0, MANAGER_STOP_TIMEOUT = 3.0;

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
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new manager is added without a name.
    return "?";
}

static void StopWindowManager(Desktop& desktop) {
    // The guard matters because the pid is negated below: -1 would become a signal to process 1,
    // and 0 would address the test's own group.
    if (desktop.managerPid <= 0) {
        return;
    }
    // The whole group: dbus-run-session's bus and xfwm4, i3's bar.
    kill(-desktop.managerPid, SIGTERM);
    double start = NowSeconds();
    int status = 0;
    // waitpid gives 0 while the child still runs, so the loop ends once the group's leader is
    // reaped, or after 3 seconds.
    while (waitpid(desktop.managerPid, &status, WNOHANG) == 0 &&
           NowSeconds() - start < MANAGER_STOP_TIMEOUT) {
        SleepSeconds(0.01);
    }
    // The leader's end does not prove that the rest of its group is gone, so SIGKILL goes to the
    // group in either case; with nobody left the call merely fails.
    kill(-desktop.managerPid, SIGKILL);
    waitpid(desktop.managerPid, &status, WNOHANG);
    desktop.managerPid = -1;
}

Desktop::~Desktop() {
    // A destructor's body runs before the members are destroyed, so the manager ends while session
    // still exists.
    StopWindowManager(*this);
}

static Atom Intern(Display* display, const char* name) {
    // False stands for only_if_exists: a name that no client has used yet gets a new atom instead
    // of None.
    return XInternAtom(display, name, False);
}

// The window named by a window-valued property, or 0.
static Window ReadWindowProperty(Display* display, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    // Asks for one 32-bit item from offset 0, a whole window id. A missing property also counts as
    // Success, with type None and no items, which is why type, format and count are checked before
    // the value is used.
    if (XGetWindowProperty(display, window, Intern(display, name), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && count == 1) {
            // Xlib hands over format 32 data as an array of long, 8 bytes an item on 64-bit Linux,
            // so it has to be read as Window and not as a 32-bit integer.
            value = *reinterpret_cast<Window*>(data);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// An EWMH window manager has announced itself on the root.
static bool WindowManagerRuns(Display* display) {
    Window check =
        ReadWindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    // The id on the root alone could be left over from a manager that has ended. The window it
    // names has to carry the same property pointing to itself: if the root says 0x400001, window
    // 0x400001 must say so too.
    return check != 0 && ReadWindowProperty(display, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

static bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    return bool(file);
}

// The command that starts the window manager, with files of its own in directory.
static std::vector<std::string> ManagerCommand(WindowManager manager,
                                               const std::string& directory) {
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
        WriteFile(config,
                  "# i3 config file (v4)\nfont pango:monospace 8\nfocus_follows_mouse no\n");
        return {"i3", "-c", config};
    }
    case WindowManager::NoManager:
        break;
    }
    // Only NoManager gets here, and OpenDesktop does not call StartWindowManager for it, so this
    // empty command is not run.
    return {};
}

static bool StartWindowManager(Desktop& desktop, std::string& message) {
    // Success leaves the manager running under managerPid. After a timeout managerPid stays set,
    // so that the destructor still ends the group; after an early exit it is -1.
    std::string directory = desktop.session.directory + "/home";
    mkdir(directory.c_str(), 0700);
    std::vector<std::string> words = ManagerCommand(desktop.manager, desktop.session.directory);
    // Its settings, caches and sockets stay inside the session directory.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        // rfind with position 0 is a test for a prefix. The old entries are dropped because a
        // second DISPLAY= would leave it to the reader which one counts, and because the manager
        // must not find the session bus or Wayland display of whoever runs the tests.
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("XDG_", 0) != 0 &&
            text.rfind("DBUS_", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back("DISPLAY=" + DisplayName(desktop.session.server));
    environment.push_back("XDG_CONFIG_HOME=" + directory);
    environment.push_back("XDG_CACHE_HOME=" + directory);
    environment.push_back("XDG_RUNTIME_DIR=" + directory);
    // envp, and argv below, point into the strings of environment and words, so neither vector may
    // change between here and SpawnChild.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // execve takes no PATH search: the command goes through env, which does.
    words.insert(words.begin(), "/usr/bin/env");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string logPath = desktop.session.directory + "/manager.log";
    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    desktop.managerPid = SpawnChild(argv.data(), envp.data(), logFd, logFd, true);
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
        // A manager that ended early is noticed here at once instead of after 15 seconds. Once
        // reaped, its pid may be given to another process, so it is set to -1 to keep
        // StopWindowManager from signalling it.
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

bool OpenDesktop(Desktop& desktop, const std::string& configName, WindowManager manager,
                 std::string& message) {
    Session& session = desktop.session;
    // Stored before anything can fail, since StartWindowManager and LaunchOnDesktop take the
    // choice from desktop.
    desktop.manager = manager;
    session.directory = MakeTempDirectory();
    if (session.directory.empty()) {
        message = "no temp directory";
        return false;
    }
    std::string logPath = session.directory + "/xvfb.log"; // read by SessionLog
    std::string config = std::string(SCENE_FIXTURE_DIR) + "/" + configName;
    // -noreset keeps the server from resetting when its last client disconnects, and -novtswitch
    // keeps it from switching virtual terminals when it ends.
    if (!StartXServerWith(session.server,
                          {"Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-logfile",
                           session.directory + "/xorg.log", "-novtswitch", "-sharevts"},
                          logPath)) {
        desktop.unavailable = geteuid() != 0;
        message = "Xorg did not come up: " + ReadWholeFile(logPath);
        return false;
    }
    // Without a manager the server alone is enough: the result is true and message stays
    // untouched.
    return manager == WindowManager::NoManager || StartWindowManager(desktop, message);
}

bool LaunchOnDesktop(Desktop& desktop, std::string& message) {
    Session& session = desktop.session;
    if (!LaunchInSession(session, SCENE_PROGRAM, message) || !WaitUntilShown(session, message)) {
        return false;
    }
    Display* display = session.server.display;
    // A window manager places and focuses the window a moment after it is mapped.
    double start = NowSeconds();
    while (NowSeconds() - start < WINDOW_TIMEOUT) {
        // TopLevelOf gives back the window itself until a manager has put it into a frame, so a
        // different id means that it is managed. With no manager there is no frame to wait for and
        // the focus alone decides.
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
    // The Current variant returns what the server already knows without probing the outputs again,
    // which keeps it cheap enough to call in a polling loop.
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return mode;
    }
    // mode.width doubles as the flag for a hit: it stays 0 until a CRTC with a mode is found, then
    // ends the loop. A CRTC that is switched off has the mode None and is passed over.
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
    // The CRTC's area is used and not the root's size, because the root can be larger than the
    // mode: a 1024x768 mode may show only a part of it. With no active CRTC the result is false
    // and nothing is captured.
    return mode.width > 0 && CaptureArea(display, DefaultRootWindow(display), mode.x, mode.y,
                                         mode.width, mode.height, picture);
}

long CountBlackPixels(const Picture& picture, int x, int y, int width, int height) {
    long count = 0;
    // The area is clipped at the right and bottom edges only, so x and y must not be negative.
    // Pixels lie row by row: in a picture 1024 wide, row 2, column 5 is index 2 * 1024 + 5 = 2053.
    for (int row = y; row < y + height && row < picture.height; ++row) {
        for (int column = x; column < x + width && column < picture.width; ++column) {
            std::uint32_t pixel = picture.pixels[std::size_t(row) * picture.width + column];
            // All three channels must be below 24: 0x171717 counts, 0x180000 does not, as its red
            // is 24.
            if (((pixel >> 16) & 0xFF) < 24 && ((pixel >> 8) & 0xFF) < 24 && (pixel & 0xFF) < 24) {
                ++count;
            }
        }
    }
    return count;
}

WindowId TopLevelOf(_XDisplay* display, WindowId window) {
    Window root = DefaultRootWindow(display);
    Window current = window;
    // Climbs one parent at a time until the root is the parent. For a window inside a holder
    // inside a frame, the third query finds the root and the frame is returned. The limit of 16
    // levels bounds the climb.
    for (int depth = 0; depth < 16; ++depth) {
        Window treeRoot = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &treeRoot, &parent, &children, &count)) {
            // A failed query gives back the window asked about, which callers comparing the two
            // read as having no frame.
            return window;
        }
        // Xlib allocates the list of children even though only the parent is wanted here; it is
        // null for a window without children.
        if (children != nullptr) {
            XFree(children);
        }
        // The parent is 0 when current is itself the root.
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
    return current;
}

bool HasInputFocus(_XDisplay* display, WindowId window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Some managers put the focus on the frame, so that counts as well. A focus of 0 means that no
    // window has it, and the tree need not be walked.
    return focus == window || (focus != 0 && focus == TopLevelOf(display, window));
}

// An EWMH client message to the root, as pagers and wmctrl send them.
static void SendToRoot(Display* display, WindowId window, const char* type, long first,
                       long second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[3] = 2; // the source: a pager, acting for the user
    // The event goes to the root while its window field names the target. A window manager selects
    // SubstructureRedirect on the root, so this mask delivers the message to it.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Waits until the server has taken the event, not until the manager has acted on it; callers
    // have to poll for the effect.
    XSync(display, False);
}

void RequestWindowManagerFullScreen(_XDisplay* display, WindowId window, bool on) {
    // 1 adds the state and 0 removes it, so repeating a request does not toggle it back.
    SendToRoot(display, window, "_NET_WM_STATE", on ? 1 : 0,
               long(Intern(display, "_NET_WM_STATE_FULLSCREEN")));
}

void ActivateWindow(_XDisplay* display, WindowId window) {
    // For _NET_ACTIVE_WINDOW the first item is the source, the second a time.
    SendToRoot(display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

WindowId OpenOtherWindow(_XDisplay* display) {
    // White, 160x120, without a border, in the top left corner. Nothing here destroys it: it lasts
    // until the caller does so or the connection closes.
    Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 160, 120, 0, 0, 0xFFFFFF);
    XStoreName(display, window, "other");
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}
