// Wayland compositors for the tests: sway (headless) and weston (inside a private Xvfb)
// started and ended by the test, the program as their client, keys, screenshots and
// what the compositor says of the program's window.
#pragma once

#include <string>
#include <vector>

#include "picture.h"
#include "process.h"
#include "program.h"
#include "tests/support/files.h"
#include "x_server.h"

enum class CompositorKind { Sway, Weston };

struct Compositor {
    CompositorKind kind = CompositorKind::Sway;
    bool asNobody = false;        // root runs the compositor and the program as nobody
    std::string directory;        // scratch: config, logs, the program's copy
    std::string runtimeDirectory; // XDG_RUNTIME_DIR of the compositor and its clients
    std::string socketName;       // WAYLAND_DISPLAY
    std::string ipcSocket;        // sway's SWAYSOCK
    std::string logPath;
    int pid = -1;
    XServer xServer; // weston's private X server
    int outputWidth = 0, outputHeight = 0;
    Compositor() = default;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    ~Compositor();
};

constexpr int SWAY_WIDTH = 1920, SWAY_HEIGHT = 1080;
constexpr int WESTON_WIDTH = 1440, WESTON_HEIGHT = 900; // 16:10, so full screen is letterboxed

// sway with its headless backend and one 1920 x 1080 output; no X server. False
// (with the reason in message) when it did not come up in a bounded time.
bool StartSway(Compositor& compositor, std::string& message);

// weston's X11 backend with a WESTON_WIDTH x WESTON_HEIGHT output at the origin of a
// private Xvfb.
bool StartWeston(Compositor& compositor, std::string& message);

// Ends the compositor and its X server, removes the scratch directory.
void StopCompositor(Compositor& compositor);

// Copies the program and its six asset files into the scratch directory, readable
// by whoever runs the clients; the copy's path, or "".
std::string PlaceProgram(Compositor& compositor, const std::string& programPath);

// Starts the program as the compositor's client with a bare environment: PATH,
// XDG_RUNTIME_DIR, WAYLAND_DISPLAY, GALLIUM_DRIVER and the extra "NAME=value"
// entries (no DISPLAY unless given there). Its stderr goes to stderrPath.
bool LaunchClient(ProgramRun& run, const Compositor& compositor, const std::string& programPath,
                  const std::string& stderrPath, const std::vector<std::string>& extraEnvironment);

// Runs a tool (swaymsg, grim, wtype, jq, sh) against the compositor and waits a
// bounded time; false when it failed or did not end. Its stdout lands in output.
bool RunTool(const Compositor& compositor, const std::vector<std::string>& argv,
             std::string& output);

// The one window on sway, as its tree reports it.
struct SwayView {
    bool found = false;
    std::string name; // the title
    std::string shell;
    int pid = 0; // of the program, as sway saw it connect
    bool fullScreen = false;
    int x = 0, y = 0, width = 0, height = 0; // the window's content on the output
};
SwayView ReadSwayView(const Compositor& compositor);

// Types with a virtual keyboard (wtype arguments such as "-M", "alt", "-k",
// "Return"); the keyboard stays long enough for the program to take the keys.
bool TypeOnSway(const Compositor& compositor, const std::vector<std::string>& keys);

// The whole output (sway: grim; weston: the Xvfb root window).
bool TakeScreenshot(const Compositor& compositor, Picture& picture);

// weston's input: keys and a click through XTEST on its X server.
bool TapWestonKeys(const Compositor& compositor, const std::vector<const char*>& keyNames);
void ClickOnWeston(const Compositor& compositor, int x, int y);
