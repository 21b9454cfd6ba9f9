// sway and weston as child processes, tools run against them, their clients.
#include "compositor.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "input.h"
#include "x_windows.h"

constexpr double START_TIMEOUT = 20.0, STOP_GRACE = 3.0, TOOL_TIMEOUT = 15.0;
constexpr int XVFB_WIDTH = 1600, XVFB_HEIGHT = 1000;
constexpr const char* WESTON_SOCKET = "scene-weston";

namespace {

bool NobodyIds(uid_t& uid, gid_t& gid) {
    struct passwd* entry = getpwnam("nobody");
    if (entry == nullptr) {
        return false;
    }
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

// Hands a path to nobody when the clients run as nobody.
bool GiveToClients(const Compositor& compositor, const std::string& path) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (!compositor.asNobody) {
        return true;
    }
    return NobodyIds(uid, gid) && chown(path.c_str(), uid, gid) == 0;
}

// argv for a child with exactly this environment, as nobody when the compositor
// runs as nobody, and ended by the kernel when its parent dies.
std::vector<std::string> ClientCommand(const Compositor& compositor,
                                       const std::vector<std::string>& environment,
                                       const std::vector<std::string>& command) {
    std::vector<std::string> argv;
    if (compositor.asNobody) {
        argv = {FindOnPath("runuser"), "-u", "nobody", "--"};
    }
    argv.push_back(FindOnPath("env"));
    argv.push_back("-i");
    argv.insert(argv.end(), environment.begin(), environment.end());
    // runuser stands between the test and the child: the parent-death signal has to
    // be set again on the far side of it.
    argv.insert(argv.end(), {FindOnPath("setpriv"), "--pdeathsig", "KILL", "--"});
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// A child with its stdout and stderr appended to logPath; the pid, or -1.
int Spawn(const std::vector<std::string>& argv, const std::string& logPath) {
    int logFd = OpenLog(logPath, true);
    int pid = SpawnChild(argv, nullptr, logFd, logFd);
    if (logFd >= 0) {
        close(logFd);
    }
    return pid;
}

bool HasEnded(int pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

bool MakeScratch(Compositor& compositor, bool asNobody, std::string& message) {
    compositor.asNobody = asNobody;
    compositor.directory = MakeTempDirectory();
    if (compositor.directory.empty()) {
        message = "no temp directory";
        return false;
    }
    // nobody may pass through to its own files (the runtime folder, the program's copy).
    chmod(compositor.directory.c_str(), 0711);
    compositor.runtimeDirectory = compositor.directory + "/runtime";
    compositor.logPath = compositor.directory + "/compositor.log";
    if (mkdir(compositor.runtimeDirectory.c_str(), 0700) != 0 ||
        !GiveToClients(compositor, compositor.runtimeDirectory)) {
        message = "cannot prepare the runtime folder";
        return false;
    }
    return true;
}

// The name of a socket in the runtime folder, or "".
std::string FindInRuntime(const Compositor& compositor, const std::string& prefix,
                          const std::string& suffix) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(compositor.runtimeDirectory, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            name.find(".lock") == std::string::npos) {
            return name;
        }
    }
    return "";
}

// Polls until ready() says the compositor is up; false with the reason in message
// when it ended or did not come up in time.
template <typename Ready>
bool WaitForCompositor(Compositor& compositor, const char* name, Ready ready,
                       std::string& message) {
    double start = NowSeconds();
    while (NowSeconds() - start < START_TIMEOUT) {
        if (HasEnded(compositor.pid)) {
            compositor.pid = -1;
            message = std::string(name) + " ended at start: " + ReadWholeFile(compositor.logPath);
            return false;
        }
        if (ready()) {
            return true;
        }
        SleepSeconds(0.05);
    }
    message = std::string(name) + " did not come up: " + ReadWholeFile(compositor.logPath);
    return false;
}

} // namespace

bool StartSway(Compositor& compositor, std::string& message) {
    compositor.kind = CompositorKind::Sway;
    // sway refuses to run as root.
    if (!MakeScratch(compositor, geteuid() == 0, message)) {
        return false;
    }
    std::string config = compositor.directory + "/sway.conf";
    WriteWholeFile(config, "output HEADLESS-1 mode " + std::to_string(SWAY_WIDTH) + "x" +
                               std::to_string(SWAY_HEIGHT) + " position 0 0\nxwayland disable\n");
    chmod(config.c_str(), 0644);
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + compositor.runtimeDirectory,
        "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    compositor.pid =
        Spawn(ClientCommand(compositor, environment, {"sway", "-c", config}), compositor.logPath);
    if (compositor.pid < 0) {
        message = "cannot start sway";
        return false;
    }
    compositor.outputWidth = SWAY_WIDTH;
    compositor.outputHeight = SWAY_HEIGHT;
    auto ready = [&] {
        compositor.socketName = FindInRuntime(compositor, "wayland-", "");
        std::string ipc = FindInRuntime(compositor, "sway-ipc.", ".sock");
        compositor.ipcSocket = ipc.empty() ? "" : compositor.runtimeDirectory + "/" + ipc;
        std::string output;
        return !compositor.socketName.empty() && !ipc.empty() &&
               RunTool(compositor, {"swaymsg", "-t", "get_outputs"}, output) &&
               output.find("HEADLESS-1") != std::string::npos;
    };
    return WaitForCompositor(compositor, "sway", ready, message);
}

bool StartWeston(Compositor& compositor, std::string& message) {
    compositor.kind = CompositorKind::Weston;
    // weston runs as whoever runs the test.
    if (!MakeScratch(compositor, false, message)) {
        return false;
    }
    if (!StartXvfb(compositor.xServer, compositor.directory + "/xvfb.log", XVFB_WIDTH,
                   XVFB_HEIGHT)) {
        message = "Xvfb did not come up: " + ReadWholeFile(compositor.directory + "/xvfb.log");
        return false;
    }
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                            "XDG_RUNTIME_DIR=" + compositor.runtimeDirectory,
                                            "DISPLAY=" + DisplayName(compositor.xServer)};
    compositor.pid =
        Spawn(ClientCommand(compositor, environment,
                            {"weston", "--backend=x11-backend.so", "--use-pixman",
                             "--width=" + std::to_string(WESTON_WIDTH),
                             "--height=" + std::to_string(WESTON_HEIGHT),
                             std::string("--socket=") + WESTON_SOCKET, "--idle-time=0"}),
              compositor.logPath);
    if (compositor.pid < 0) {
        message = "cannot start weston";
        return false;
    }
    compositor.outputWidth = WESTON_WIDTH;
    compositor.outputHeight = WESTON_HEIGHT;
    compositor.socketName = WESTON_SOCKET;
    // The shell is the last thing weston starts; a window mapped before it is placed
    // by nobody.
    auto ready = [&] {
        return std::filesystem::exists(compositor.runtimeDirectory + "/" + WESTON_SOCKET) &&
               ReadWholeFile(compositor.logPath).find("weston-desktop-shell") != std::string::npos;
    };
    if (!WaitForCompositor(compositor, "weston", ready, message)) {
        return false;
    }
    SleepSeconds(0.5);
    return true;
}

void StopCompositor(Compositor& compositor) {
    EndProcess(compositor.pid, STOP_GRACE);
    compositor.pid = -1;
    StopXServer(compositor.xServer);
    RemoveDirectoryTree(compositor.directory);
    compositor.directory.clear();
}

Compositor::~Compositor() {
    StopCompositor(*this);
}

std::string PlaceProgram(Compositor& compositor, const std::string& programPath) {
    std::string folder = compositor.directory + "/program";
    if (mkdir(folder.c_str(), 0700) != 0 ||
        PlaceProgramCopy(programPath, folder, "scene", true).empty()) {
        return "";
    }
    bool given = GiveToClients(compositor, folder + "/scene");
    for (const char* name : FIGURE_FILES) {
        given = given && GiveToClients(compositor, folder + "/" + name);
    }
    return given && GiveToClients(compositor, folder) ? folder + "/scene" : "";
}

bool LaunchClient(ProgramRun& run, const Compositor& compositor, const std::string& programPath,
                  const std::string& stderrPath, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + compositor.runtimeDirectory,
        "WAYLAND_DISPLAY=" + compositor.socketName, "GALLIUM_DRIVER=llvmpipe"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::remove(stderrPath.c_str());
    run.pid = Spawn(ClientCommand(compositor, environment, {programPath}), stderrPath);
    run.stderrPath = stderrPath;
    run.reaped = false;
    run.status = 0;
    run.startTime = NowSeconds();
    return run.pid > 0;
}

bool RunTool(const Compositor& compositor, const std::vector<std::string>& argv,
             std::string& output) {
    static int toolRuns = 0;
    std::string outputPath = compositor.directory + "/tool-" + std::to_string(++toolRuns) + ".out";
    const char* path = std::getenv("PATH");
    std::vector<std::string> command = {FindOnPath("env"),
                                        "-i",
                                        "PATH=" + std::string(path != nullptr ? path : "/usr/bin"),
                                        "XDG_RUNTIME_DIR=" + compositor.runtimeDirectory,
                                        "WAYLAND_DISPLAY=" + compositor.socketName,
                                        "SWAYSOCK=" + compositor.ipcSocket,
                                        FindOnPath(argv[0])};
    command.insert(command.end(), argv.begin() + 1, argv.end());
    int outputFd = OpenLog(outputPath, false);
    int errorFd = OpenLog(compositor.directory + "/tools.log", true);
    ProgramRun tool;
    tool.pid = SpawnChild(command, nullptr, outputFd, errorFd);
    close(outputFd);
    close(errorFd);
    if (tool.pid < 0) {
        return false;
    }
    ExitResult result = WaitForExit(tool, TOOL_TIMEOUT);
    output = ReadWholeFile(outputPath);
    std::remove(outputPath.c_str());
    return result.inTime && result.exited && result.exitCode == 0;
}

SwayView ReadSwayView(const Compositor& compositor) {
    // The one view in our private sway: the container that carries a pid.
    const char* filter = R"jq(first(.. | objects | select(.pid? != null and .type? != "workspace"))
        | "\(.shell)\t\(.pid)\t\(.fullscreen_mode)\t\(.rect.x + .window_rect.x)\t\(.rect.y + .window_rect.y)\t\(.window_rect.width)\t\(.window_rect.height)\t\(.name)")jq";
    std::string output;
    SwayView view;
    if (!RunTool(compositor,
                 {"sh", "-c", std::string("swaymsg -r -t get_tree | jq -r '") + filter + "'"},
                 output) ||
        output.empty()) {
        return view;
    }
    std::stringstream fields(output.substr(0, output.find('\n')));
    std::string pid, fullScreen;
    std::getline(fields, view.shell, '\t');
    std::getline(fields, pid, '\t');
    std::getline(fields, fullScreen, '\t');
    view.pid = std::atoi(pid.c_str());
    fields >> view.x >> view.y >> view.width >> view.height;
    if (fields.fail()) {
        return view;
    }
    fields.get();
    std::getline(fields, view.name);
    view.fullScreen = fullScreen != "0";
    view.found = true;
    return view;
}

bool TypeOnSway(const Compositor& compositor, const std::vector<std::string>& keys) {
    // A new virtual keyboard has to reach the program (one of its frames) before
    // keys typed on it do.
    std::vector<std::string> argv = {"wtype", "-s", "600"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    argv.insert(argv.end(), {"-s", "300"});
    std::string output;
    return RunTool(compositor, argv, output);
}

bool TakeScreenshot(const Compositor& compositor, Picture& picture) {
    if (compositor.kind == CompositorKind::Weston) {
        return compositor.xServer.display != nullptr &&
               CaptureRoot(compositor.xServer.display, picture);
    }
    std::string path = compositor.directory + "/screenshot.ppm";
    std::string output;
    bool taken = RunTool(compositor, {"grim", "-t", "ppm", path}, output) && ReadPpm(path, picture);
    std::remove(path.c_str());
    return taken;
}

namespace {

// The X server hands the keyboard to the window under the pointer (no window
// manager there): weston's own window, which passes the keys to its focused client.
// weston notices the pointer only once it has entered that window from outside.
void PointAtWeston(_XDisplay* display, int x, int y) {
    MovePointer(display, XVFB_WIDTH - 1, XVFB_HEIGHT - 1);
    SleepSeconds(0.1);
    MovePointer(display, x, y);
}

} // namespace

bool TapWestonKeys(const Compositor& compositor, const std::vector<const char*>& keyNames) {
    _XDisplay* display = compositor.xServer.display;
    if (display == nullptr) {
        return false;
    }
    PointAtWeston(display, WESTON_WIDTH / 2, WESTON_HEIGHT / 2);
    SleepSeconds(0.1);
    bool sent = true;
    for (const char* name : keyNames) {
        sent = SendKey(display, name, true) && sent;
        SleepSeconds(0.05);
    }
    for (auto name = keyNames.rbegin(); name != keyNames.rend(); ++name) {
        sent = SendKey(display, *name, false) && sent;
        SleepSeconds(0.05);
    }
    return sent;
}

void ClickOnWeston(const Compositor& compositor, int x, int y) {
    _XDisplay* display = compositor.xServer.display;
    if (display == nullptr) {
        return;
    }
    // The frame finds its button from where the pointer moved: move, pause, click.
    PointAtWeston(display, x - 4, y);
    SleepSeconds(0.2);
    MovePointer(display, x, y);
    SleepSeconds(0.2);
    ClickButton(display, 1);
}
