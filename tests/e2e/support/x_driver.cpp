// The X11 side of the end-to-end tests, on plain Xlib and the XTEST extension.
#include "x_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_run.h"

// Starts a private X server, finds a program's window on it, then reads, captures and drives that
// window. StartXServerWith picks a number, spawns the server and keeps the connection only once
// the lock file names the child as owner; StopXServer undoes this. The other functions work over
// that connection: FindWindowOfProcess supplies the window id that the readers, the capture and
// the input functions take. WatchWindow has to run before CollectWindowEvents can count anything.
// X errors are ignored process-wide, so a vanished window shows up as an empty or false result.
constexpr int FIRST_DISPLAY = 90, DISPLAY_SPAN = 100, DISPLAY_ATTEMPTS = 30;
constexpr double SERVER_START_TIMEOUT = 10.0, SERVER_STOP_TIMEOUT = 3.0;

// Windows come and go while the tree is walked; a vanished window must not end
// the test process through Xlib's default handler.
static int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// lstat looks at the entry itself, so a dangling symbolic link counts as present too.
static bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The pid recorded in /tmp/.XN-lock, or -1.
static int LockOwner(int number) {
    std::string text = ReadWholeFile("/tmp/.X" + std::to_string(number) + "-lock");
    // atoi skips the blanks that pad the pid in the lock; text that is no number gives 0, which
    // DisplayInUse treats like a missing owner.
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// The server program with the display argument after its name, then the rest.
static int SpawnServer(int number, const std::vector<std::string>& command,
                       const std::string& logPath) {
    // command needs at least its program name, because the display goes in at index 1: {"Xvfb",
    // "-screen"} with number 95 becomes Xvfb :95 -screen. argv points into words, so words must
    // not change once the pointers are taken.
    std::vector<std::string> words = command;
    words.insert(words.begin() + 1, ":" + std::to_string(number));
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Append mode keeps the output of earlier attempts, since each retry opens the same log.
    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int pid = SpawnChild(argv.data(), nullptr, logFd, logFd);
    if (logFd >= 0) {
        close(logFd);
    }
    return pid;
}

// A display number is taken while a live process holds its lock. A lock left by a
// server that was killed outright is stale, and Xvfb clears it (and the socket) itself.
static bool DisplayInUse(int number) {
    std::string suffix = std::to_string(number);
    int owner = LockOwner(number);
    if (owner > 0) {
        // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists
        // but belongs to another user.
        return kill(owner, 0) == 0 || errno == EPERM;
    }
    // With no usable pid, a leftover lock or socket is enough to call the number taken.
    return PathExists("/tmp/.X" + suffix + "-lock") || PathExists("/tmp/.X11-unix/X" + suffix);
}

static void EndChild(int pid) {
    kill(pid, SIGTERM);
    double start = NowSeconds();
    int status = 0;
    // waitpid gives 0 while the child still runs. Its pid, or -1 for a child that
    // ConnectToOwnServer has already reaped, ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (NowSeconds() - start > SERVER_STOP_TIMEOUT) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        SleepSeconds(0.01);
    }
}

// Waits until our own server answers on :number; false when it died or another
// server holds that number (a test running in parallel won the race for it).
static bool ConnectToOwnServer(XServer& server, int number, int pid) {
    std::string name = ":" + std::to_string(number);
    double start = NowSeconds();
    while (NowSeconds() - start < SERVER_START_TIMEOUT) {
        int status = 0;
        // This also reaps the child. A server that finds its number already taken exits, so a lost
        // race ends here rather than at the timeout.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        Display* display = XOpenDisplay(name.c_str());
        if (display != nullptr) {
            // An answer alone proves nothing, as another test's server may be listening on this
            // number. Only the pid in the lock tells them apart; on a mismatch the connection is
            // closed and the loop goes on.
            if (LockOwner(number) == pid) {
                server.display = display;
                return true;
            }
            XCloseDisplay(display);
        }
        SleepSeconds(0.02);
    }
    return false;
}

bool StartXServer(XServer& server, const std::string& logPath) {
    return StartXServerWith(server, {"Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                            logPath);
}

bool StartXServerWith(XServer& server, const std::vector<std::string>& command,
                      const std::string& logPath) {
    // The handler is global to the process and is set before the first connection. It covers
    // protocol errors only, not a broken connection.
    XSetErrorHandler(IgnoreXError);
    // Starting from the pid spreads parallel tests over the range 90 to 189. Pid 250 gives offset
    // 50 and starts at 140; at i = 50 the sum wraps to 0 and the search goes on from 90.
    int offset = int(getpid() % DISPLAY_SPAN);
    int attempts = 0;
    for (int i = 0; i < DISPLAY_SPAN && attempts < DISPLAY_ATTEMPTS; ++i) {
        int number = FIRST_DISPLAY + (offset + i) % DISPLAY_SPAN;
        if (DisplayInUse(number)) {
            continue;
        }
        // Only servers really started count as attempts; numbers skipped as taken do not.
        ++attempts;
        int pid = SpawnServer(number, command, logPath);
        if (pid < 0) {
            return false;
        }
        if (ConnectToOwnServer(server, number, pid)) {
            server.displayNumber = number;
            server.pid = pid;
            return true;
        }
        EndChild(pid);
    }
    return false;
}

void StopXServer(XServer& server) {
    // The connection is closed before the server ends, because Xlib exits the whole process when
    // it finds a connection broken. The reset fields leave a second call nothing to do.
    if (server.display != nullptr) {
        XCloseDisplay(server.display);
        server.display = nullptr;
    }
    if (server.pid > 0) {
        EndChild(server.pid);
        server.pid = -1;
    }
    server.displayNumber = -1;
}

std::string DisplayName(const XServer& server) {
    return ":" + std::to_string(server.displayNumber);
}

static Atom Intern(Display* display, const char* name) {
    // False creates a missing atom, so the result can be compared even before the program has used
    // the name.
    return XInternAtom(display, name, False);
}

// The pid in _NET_WM_PID, or -1.
static long WindowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands format 32 data over as an array of long, even where long has 64 bits, hence
        // the cast below.
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = *reinterpret_cast<long*>(data);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

// Depth-first search that returns the first match, parents before their children. pid must be a
// real one: -1 equals WindowPid's answer for a missing property and would match such a window.
static Window FindInTree(Display* display, Window window, Atom pidAtom, long pid, int depth) {
    if (WindowPid(display, window, pidAtom) == pid) {
        return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The root has depth 0, so windows down to depth 9 are still compared, but their children are
    // not visited.
    if (depth > 8 || !XQueryTree(display, window, &root, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        found = FindInTree(display, children[i], pidAtom, pid, depth + 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

WindowId FindWindowOfProcess(_XDisplay* display, int pid) {
    return FindInTree(display, DefaultRootWindow(display), Intern(display, "_NET_WM_PID"), pid, 0);
}

WindowGeometry ReadWindowGeometry(_XDisplay* display, WindowId window) {
    WindowGeometry geometry{};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return geometry;
    }
    geometry.exists = true;
    geometry.viewable = attributes.map_state == IsViewable;
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to root coordinates instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x,
                          &geometry.y, &child);
    return geometry;
}

SizeLimits ReadSizeLimits(_XDisplay* display, WindowId window) {
    SizeLimits limits{};
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied)) {
        // A hint field means something only when its flag is set; otherwise the limits stay 0.
        if (hints.flags & PMinSize) {
            limits.minWidth = hints.min_width;
            limits.minHeight = hints.min_height;
        }
        if (hints.flags & PMaxSize) {
            limits.maxWidth = hints.max_width;
            limits.maxHeight = hints.max_height;
        }
    }
    return limits;
}

std::string ReadCaption(_XDisplay* display, WindowId window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string caption;
    // The length counts 32-bit units, so up to 4096 bytes of caption are read.
    if (XGetWindowProperty(display, window, Intern(display, "_NET_WM_NAME"), 0, 1024, False,
                           Intern(display, "UTF8_STRING"), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 8) {
            caption.assign(reinterpret_cast<char*>(data), count);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return caption;
}

// A channel of a pixel value under its visual mask, widened or narrowed to 8 bits.
static std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit, and the search for the lowest one below would never end.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) {
        ++bits;
    }
    unsigned long value = (pixel & mask) >> shift;
    // Mask 0xF800 gives shift 11 and 5 bits, so a full channel of 31 becomes 31 << 3 = 248, not
    // 255. A 10-bit channel of 1023 becomes 1023 >> 2 = 255.
    return bits >= 8 ? std::uint32_t(value >> (bits - 8)) : std::uint32_t(value << (8 - bits));
}

bool CaptureWindow(_XDisplay* display, WindowId window, Picture& picture) {
    WindowGeometry geometry = ReadWindowGeometry(display, window);
    // The server refuses to read an image from a window that is not viewable.
    if (!geometry.viewable) {
        return false;
    }
    return CaptureArea(display, window, 0, 0, geometry.width, geometry.height, picture);
}

bool CaptureArea(_XDisplay* display, WindowId window, int x, int y, int width, int height,
                 Picture& picture) {
    XImage* image =
        XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // A failed request, such as a rectangle reaching outside the window, ends here with picture
    // untouched.
    if (image == nullptr) {
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(std::size_t(picture.width) * picture.height, 0);
    // These x and y hide the parameters: they count from 0 within the image, wherever the
    // rectangle starts. Pixels are stored row by row as 0xRRGGBB.
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels[std::size_t(y) * picture.width + x] =
                Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
                Channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

bool SendKey(_XDisplay* display, const char* keyName, bool down) {
    KeySym symbol = XStringToKeysym(keyName);
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    // 0 is no valid keycode; it stands for an unknown name as well as for a key the server's
    // keyboard lacks.
    if (code == 0) {
        return false;
    }
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    // Waits until the server has handled the key, so requests on other connections cannot overtake
    // it.
    XSync(display, False);
    return true;
}

bool TapKey(_XDisplay* display, const char* keyName) {
    return SendKey(display, keyName, true) && SendKey(display, keyName, false);
}

void FocusWindow(_XDisplay* display, WindowId window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    WindowGeometry geometry = ReadWindowGeometry(display, window);
    // The target is relative to the window: 1024x768 puts the pointer at 512, 384.
    XWarpPointer(display, None, window, 0, 0, 0, 0, geometry.width / 2, geometry.height / 2);
    XSync(display, False);
}

void RemoveFocus(_XDisplay* display) {
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XSync(display, False);
}

void SendCloseRequest(_XDisplay* display, WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(Intern(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

void WatchWindow(_XDisplay* display, WindowId window) {
    // This replaces the mask this connection had on the window. Changes made before the call are
    // not reported later.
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
    // Brings in the events the server has already produced, so the loop can drain them without
    // blocking. Counters are added to, not reset, and other events are dropped.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == window &&
            event.xproperty.atom == nameAtom) {
            // Setting the same text again also raises this, as the server reports each write of
            // the property.
            ++events.captionChanges;
        }
        if (event.type == ClientMessage && event.xclient.window == window &&
            event.xclient.message_type == stateAtom && event.xclient.format == 32) {
            // One request can name two states, in l[1] and l[2]; l[0] is the action, 1 to add and
            // 0 to remove. A toggle, 2, changes neither counter.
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
