// The Wayland side of the display tests: compositors as child processes, tools run
// against them, screenshots and the measures taken of them.
#include "wayland_driver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Starts a private headless sway, or weston inside an Xvfb of its own, and runs clients and tools
// against it with environments built from nothing. A successful start fills the Compositor with
// the pid, socket names and scratch paths that launching, tools, input and screenshots then rely
// on; StopCompositor, which the destructor also calls, ends the processes and removes the
// directory. Sway is driven by command-line tools, weston by X test events and captures of the X
// root window. The picture checks at the end work on pixels alone and need no running compositor.
extern char** environ;

// In seconds. START_TIMEOUT is counted afresh for Xvfb and for weston, so a start of weston may
// take about 40 in all.
constexpr double START_TIMEOUT = 20.0, STOP_TIMEOUT = 3.0, TOOL_TIMEOUT = 15.0;
constexpr int XVFB_WIDTH = 1600, XVFB_HEIGHT = 1000;
constexpr const char* WESTON_SOCKET = "scene-weston";
// BLACK_LIMIT holds for each channel by itself: 0x101010 still counts as black, 0x110000 does not.
constexpr int BLACK_LIMIT = 16, SKY_TOLERANCE = 8;
// Rounding of the 4:3 area may differ by a pixel between the program and this test.
constexpr int EDGE_MARGIN = 3;

// Xlib's default handler ends the process on a protocol error; with this one installed the test
// goes on. The handler is process-wide, so it covers other X connections of the test too.
static int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

static bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The full path of a program on PATH, or the name itself.
static std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        // An empty PATH entry, which a shell would take as the current folder, is skipped.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return name;
}

static bool NobodyIds(uid_t& uid, gid_t& gid) {
    struct passwd* entry = getpwnam("nobody");
    if (entry == nullptr) {
        return false;
    }
    // getpwnam returns static storage that a later lookup may overwrite, so the ids are copied out
    // at once.
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

// Hands a path to nobody when the clients run as nobody.
static bool GiveToClients(const Compositor& compositor, const std::string& path) {
    uid_t uid = 0;
    gid_t gid = 0;
    // Without asNobody the clients share the test's user and nothing needs handing over. Giving a
    // file away takes root, which is the case in which StartSway sets asNobody.
    if (!compositor.asNobody) {
        return true;
    }
    return NobodyIds(uid, gid) && chown(path.c_str(), uid, gid) == 0;
}

// argv for a child with exactly this environment, as nobody when the compositor
// runs as nobody, and ended by the kernel when its parent dies.
static std::vector<std::string> ClientCommand(const Compositor& compositor,
                                              const std::vector<std::string>& environment,
                                              const std::vector<std::string>& command) {
    std::vector<std::string> argv;
    if (compositor.asNobody) {
        // The wrappers nest from the outside in. For sway under root the result reads: runuser -u
        // nobody -- env -i PATH=... setpriv --pdeathsig KILL -- sway -c ... The environment
        // strings have to follow "-i" directly, since env takes NAME=value arguments as variables
        // up to the first word that is not one.
        argv = {FindOnPath("runuser"), "-u", "nobody", "--"};
    }
    argv.push_back(FindOnPath("env"));
    argv.push_back("-i");
    argv.insert(argv.end(), environment.begin(), environment.end());
    // runuser stands between the test and the child: the parent-death signal has to
    // be set again on the far side of it.
    for (const char* part : {"setpriv", "--pdeathsig", "KILL", "--"}) {
        // Only the program name is resolved here, with the test's own PATH; the wrapped command is
        // looked up later, with the PATH given in the environment. The std::string makes ==
        // compare characters instead of pointers.
        argv.push_back(part == std::string("setpriv") ? FindOnPath(part) : part);
    }
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// argv is taken by value so that this function owns writable strings, whose data() pointers must
// stay good until SpawnChild returns.
static int Spawn(std::vector<std::string> argv, const std::string& logPath) {
    std::vector<char*> pointers;
    for (std::string& part : argv) {
        pointers.push_back(part.data());
    }
    pointers.push_back(nullptr);
    // Standard output and standard error share this one descriptor. O_APPEND keeps what the file
    // already holds, so a caller that wants a fresh log has to delete it first.
    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int pid = SpawnChild(pointers.data(), environ, logFd, logFd);
    if (logFd >= 0) {
        close(logFd);
    }
    return pid;
}

static void EndProcess(int pid) {
    // kill with 0 would signal the test's own process group and with -1 every process it may
    // signal, so an unset pid must not get past here.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    double start = NowSeconds();
    int status = 0;
    // waitpid gives 0 while the child still runs. Its pid ends the loop once the child is reaped,
    // and so does -1 when there is no such child any more.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (NowSeconds() - start > STOP_TIMEOUT) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it reaps the child, which would
            // otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return;
        }
        SleepSeconds(0.01);
    }
}

// A true result has also reaped the child. The caller must then forget the pid, as the start loops
// do by setting it to -1, or a later EndProcess could signal a process that was given the same
// number.
static bool HasEnded(int pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

static bool MakeScratch(Compositor& compositor, bool asNobody, std::string& message) {
    compositor.asNobody = asNobody;
    // Stored in the compositor before anything else can fail, so that StopCompositor finds the
    // directory even after a start that broke off.
    compositor.directory = MakeTempDirectory();
    if (compositor.directory.empty()) {
        message = "no temp directory";
        return false;
    }
    // nobody may pass through to its own files (the runtime folder, the program's copy).
    chmod(compositor.directory.c_str(), 0711);
    compositor.runtimeDirectory = compositor.directory + "/runtime";
    compositor.logPath = compositor.directory + "/compositor.log";
    // The runtime folder has mode 0700, so a compositor running as nobody could not create its
    // sockets there unless it owned the folder.
    if (mkdir(compositor.runtimeDirectory.c_str(), 0700) != 0 ||
        !GiveToClients(compositor, compositor.runtimeDirectory)) {
        message = "cannot prepare the runtime folder";
        return false;
    }
    return true;
}

// The name of sway's socket in the runtime folder, or "".
static std::string FindInRuntime(const Compositor& compositor, const std::string& prefix,
                                 const std::string& suffix) {
    // With an error_code a folder that cannot be opened gives an empty range instead of an
    // exception, and the result is "".
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(compositor.runtimeDirectory, error)) {
        std::string name = entry.path().filename().string();
        // rfind with position 0 tests for the prefix, and the size check keeps the subtraction
        // below from wrapping. The lock test matters when the suffix is empty: "wayland-1.lock"
        // also begins with "wayland-" but is no socket.
        if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            name.find(".lock") == std::string::npos) {
            return name;
        }
    }
    return "";
}

bool StartSway(Compositor& compositor, std::string& message) {
    compositor.kind = CompositorKind::Sway;
    // sway refuses to run as root.
    if (!MakeScratch(compositor, geteuid() == 0, message)) {
        return false;
    }
    std::string config = compositor.directory + "/sway.conf";
    {
        // The inner scope closes the stream, and so flushes the file, before sway is started to
        // read it.
        std::ofstream file(config);
        file << "output HEADLESS-1 mode " << SWAY_WIDTH << "x" << SWAY_HEIGHT
             << " position 0 0\nxwayland disable\n";
    }
    // The file stays with the test's user, so nobody needs the read bit for others, whatever the
    // umask left of it.
    chmod(config.c_str(), 0644);
    // The headless backend with the pixman renderer draws in memory, without a GPU, a screen or
    // input devices.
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
    double start = NowSeconds();
    while (NowSeconds() - start < START_TIMEOUT) {
        if (HasEnded(compositor.pid)) {
            compositor.pid = -1;
            message = "sway ended at start: " + ReadWholeFile(compositor.logPath);
            return false;
        }
        // sway picks its socket names itself, so they are looked up anew in each round. Both must
        // be stored before RunTool, which passes them to swaymsg in its environment.
        compositor.socketName = FindInRuntime(compositor, "wayland-", "");
        std::string ipc = FindInRuntime(compositor, "sway-ipc.", ".sock");
        compositor.ipcSocket = ipc.empty() ? "" : compositor.runtimeDirectory + "/" + ipc;
        std::string output;
        // A socket file alone does not show that sway answers. It counts as up only when swaymsg
        // gets through and lists the output named in the config. The deadline is tested between
        // rounds, so a swaymsg that hangs can add TOOL_TIMEOUT to it.
        if (!compositor.socketName.empty() && !ipc.empty() &&
            RunTool(compositor, {"swaymsg", "-t", "get_outputs"}, output) &&
            output.find("HEADLESS-1") != std::string::npos) {
            return true;
        }
        SleepSeconds(0.05);
    }
    message = "sway did not come up: " + ReadWholeFile(compositor.logPath);
    return false;
}

// Xvfb on a display number of its own choosing (-displayfd), so parallel tests
// never race for one.
static bool StartSizedXServer(Compositor& compositor, std::string& message) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        message = "no pipe";
        return false;
    }
    // pipe() sets no close-on-exec flag, so the write end stays open in Xvfb under the very number
    // passed as text.
    std::string fdText = std::to_string(pipeFds[1]);
    std::string size = std::to_string(XVFB_WIDTH) + "x" + std::to_string(XVFB_HEIGHT) + "x24";
    compositor.xServer.pid =
        Spawn({FindOnPath("Xvfb"), "-displayfd", fdText, "-screen", "0", size, "-nolisten", "tcp"},
              compositor.directory + "/xvfb.log");
    // While the test held a write end too, read could never report end of file, and an Xvfb that
    // died at once would cost the whole timeout.
    close(pipeFds[1]);
    std::string number;
    double start = NowSeconds();
    // The newline marks the number as complete: "12\n" may arrive as "1" and "2\n", and stopping
    // after the first piece would name another display.
    while (NowSeconds() - start < START_TIMEOUT && number.find('\n') == std::string::npos) {
        pollfd reader = {pipeFds[0], POLLIN, 0};
        if (poll(&reader, 1, 100) > 0) {
            char buffer[16];
            ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
            // Zero means that Xvfb closed its end without finishing the line; the check for the
            // newline below turns that into the error message.
            if (count <= 0) {
                break;
            }
            number.append(buffer, std::size_t(count));
        }
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) {
        message = "Xvfb did not come up: " + ReadWholeFile(compositor.directory + "/xvfb.log");
        return false;
    }
    compositor.xServer.displayNumber = std::atoi(number.c_str());
    XSetErrorHandler(IgnoreXError);
    compositor.xServer.display = XOpenDisplay(DisplayName(compositor.xServer).c_str());
    if (compositor.xServer.display == nullptr) {
        message = "cannot connect to our Xvfb";
        return false;
    }
    return true;
}

bool StartWeston(Compositor& compositor, std::string& message) {
    compositor.kind = CompositorKind::Weston;
    // weston runs as whoever runs the test.
    if (!MakeScratch(compositor, false, message) || !StartSizedXServer(compositor, message)) {
        return false;
    }
    // weston's X11 backend opens its window on DISPLAY, so the X server has to be up first; its
    // number is known only after StartSizedXServer.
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
    // A fixed name is enough, because the socket lives in this compositor's own runtime folder and
    // cannot clash with that of a parallel test.
    compositor.socketName = WESTON_SOCKET;
    double start = NowSeconds();
    while (NowSeconds() - start < START_TIMEOUT) {
        if (HasEnded(compositor.pid)) {
            compositor.pid = -1;
            message = "weston ended at start: " + ReadWholeFile(compositor.logPath);
            return false;
        }
        // The shell is the last thing weston starts; a window mapped before it is
        // placed by nobody.
        if (PathExists(compositor.runtimeDirectory + "/" + WESTON_SOCKET) &&
            ReadWholeFile(compositor.logPath).find("weston-desktop-shell") != std::string::npos) {
            // The log line tells that the shell is being started, not that it is ready; the pause
            // gives it time to take over placing windows.
            SleepSeconds(0.5);
            return true;
        }
        SleepSeconds(0.05);
    }
    message = "weston did not come up: " + ReadWholeFile(compositor.logPath);
    return false;
}

// The order matters: weston goes before the X server it draws on, and the directory last, since
// running processes still use the sockets and logs in it. Afterwards the pid is -1 and the
// directory empty, which is what a second call, such as the destructor's, finds.
void StopCompositor(Compositor& compositor) {
    EndProcess(compositor.pid);
    compositor.pid = -1;
    StopXServer(compositor.xServer);
    RemoveDirectoryTree(compositor.directory);
    compositor.directory.clear();
}

Compositor::~Compositor() {
    StopCompositor(*this);
}

// Copies the program and its data files into one folder that the clients may enter, and returns
// the path of the copy, or "" on failure. It works once per compositor: a second call fails at
// mkdir because the folder exists.
std::string PlaceProgram(Compositor& compositor, const std::string& programPath) {
    std::string folder = compositor.directory + "/program";
    if (mkdir(folder.c_str(), 0700) != 0) {
        return "";
    }
    std::filesystem::path source(programPath);
    std::string copy = folder + "/scene";
    if (!CopyExecutable(programPath, copy) || !GiveToClients(compositor, copy)) {
        return "";
    }
    // The data files are taken from beside the original program and keep their names beside the
    // copy; one that is missing fails the whole call.
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp",
                             "pop_hair.bmp", "pop_face.bmp"}) {
        std::string target = folder + "/" + name;
        if (!CopyFile((source.parent_path() / name).string(), target) ||
            !GiveToClients(compositor, target)) {
            return "";
        }
    }
    // The folder has mode 0700, so until it changes hands nobody cannot reach the files in it,
    // even those it already owns.
    return GiveToClients(compositor, folder) ? copy : "";
}

bool LaunchClient(ProgramRun& run, const Compositor& compositor, const std::string& programPath,
                  const std::string& stderrPath, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + compositor.runtimeDirectory,
        "WAYLAND_DISPLAY=" + compositor.socketName, "GALLIUM_DRIVER=llvmpipe"};
    // The extra variables come last, and env lets a later assignment replace an earlier one, so a
    // caller can override the defaults above.
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // Spawn appends to its log, so text from an earlier run would otherwise be counted as this
    // run's.
    std::remove(stderrPath.c_str());
    run.pid = Spawn(ClientCommand(compositor, environment, {programPath}), stderrPath);
    run.stderrPath = stderrPath;
    run.reaped = false;
    run.status = 0;
    run.startTime = NowSeconds();
    // True means only that a process was created; whether the program got as far as the compositor
    // has to be seen from its later behaviour.
    return run.pid > 0;
}

bool RunTool(const Compositor& compositor, const std::vector<std::string>& argv,
             std::string& output) {
    // The counter is shared by all compositors of this process and gives each run an output file
    // name of its own.
    static int toolRuns = 0;
    std::string outputPath = compositor.directory + "/tool-" + std::to_string(++toolRuns) + ".out";
    std::vector<std::string> environment = {
        "PATH=" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin"),
        "XDG_RUNTIME_DIR=" + compositor.runtimeDirectory,
        "WAYLAND_DISPLAY=" + compositor.socketName, "SWAYSOCK=" + compositor.ipcSocket};
    // Tools get a cleared environment as clients do, but run as the test's own user and with its
    // PATH. argv must hold at least the tool's name.
    std::vector<std::string> command = {FindOnPath("env"), "-i"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.push_back(FindOnPath(argv[0]));
    command.insert(command.end(), argv.begin() + 1, argv.end());
    std::vector<char*> pointers;
    for (std::string& part : command) {
        pointers.push_back(part.data());
    }
    pointers.push_back(nullptr);
    // Output goes to a file and not a pipe: a tool that writes much cannot block on a full pipe
    // while the test only waits for its exit.
    int outputFd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int errorFd =
        open((compositor.directory + "/tools.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int pid = SpawnChild(pointers.data(), environ, outputFd, errorFd);
    close(outputFd);
    close(errorFd);
    if (pid < 0) {
        return false;
    }
    ProgramRun tool;
    tool.pid = pid;
    ExitResult result = WaitForExit(tool, TOOL_TIMEOUT);
    // Read before the result is judged, so output is also filled when the tool failed or timed
    // out; it stays untouched only when nothing could be spawned.
    output = ReadWholeFile(outputPath);
    std::remove(outputPath.c_str());
    return result.inTime && result.exited && result.exitCode == 0;
}

SwayView ReadSwayView(const Compositor& compositor) {
    // The one view in our private sway: the container that carries a pid.
    const char* filter = R"jq(first(.. | objects | select(.pid? != null and .type? != "workspace"))
        | "\(.shell)\t\(.pid)\t\(.fullscreen_mode)\t\(.rect.x + .window_rect.x)\t\(.rect.y + .window_rect.y)\t\(.window_rect.width)\t\(.window_rect.height)\t\(.name)")jq";
    std::string output;
    // window_rect is relative to rect, so the filter adds them to get the client's content without
    // borders: rect.x 100 and window_rect.x 2 give 102.
    SwayView view;
    if (!RunTool(compositor,
                 {"sh", "-c", std::string("swaymsg -r -t get_tree | jq -r '") + filter + "'"},
                 output) ||
        output.empty()) {
        return view;
    }
    // Only the first line is used. From "xdg_shell\t4711\t1\t0\t0\t800\t600\tscene" the getline
    // calls take the first three fields, >> skips the tabs and takes the four numbers, and the
    // name comes last because it may hold spaces.
    std::stringstream fields(output.substr(0, output.find('\n')));
    std::string pid, fullScreen;
    std::getline(fields, view.shell, '\t');
    std::getline(fields, pid, '\t');
    std::getline(fields, fullScreen, '\t');
    view.pid = std::atoi(pid.c_str());
    fields >> view.x >> view.y >> view.width >> view.height;
    // shell and pid may already be filled at this point, so callers must go by found, which is set
    // only when every field was read.
    if (fields.fail()) {
        return view;
    }
    // Drops the tab after the height, which would otherwise become the first character of the
    // name.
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
    // The last 300 ms keep the virtual keyboard in being after the final key. These waits count
    // towards TOOL_TIMEOUT, as do any among the keys, which are passed on as wtype arguments.
    argv.insert(argv.end(), {"-s", "300"});
    std::string output;
    return RunTool(compositor, argv, output);
}

// A binary PPM (P6, 8 bits per channel), as grim writes it.
static bool ReadPpm(const std::string& path, Picture& picture) {
    std::string data = ReadWholeFile(path);
    std::size_t at = 0;
    // Returns the next word of the header, passing over white space and comments that run from #
    // to the end of the line; at the end of the data it returns "", which atoi below turns into 0.
    auto field = [&]() {
        while (at < data.size() &&
               (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
            if (data[at] == '#') {
                at = data.find('\n', at);
                at = at == std::string::npos ? data.size() : at;
            } else {
                ++at;
            }
        }
        std::size_t begin = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) {
            ++at;
        }
        return data.substr(begin, at - begin);
    };
    if (field() != "P6") {
        return false;
    }
    int width = std::atoi(field().c_str());
    int height = std::atoi(field().c_str());
    int limit = std::atoi(field().c_str());
    // Exactly one white-space byte parts the header from the pixels. Skipping more would eat pixel
    // bytes that happen to look like white space. For "P6\n4 2\n255\n" the pixels start at byte 11
    // and take 4 * 2 * 3 = 24, so the file needs at least 35 bytes.
    ++at;
    if (width <= 0 || height <= 0 || limit != 255 ||
        data.size() < at + std::size_t(width) * height * 3) {
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const unsigned char* rgb = reinterpret_cast<const unsigned char*>(data.data() + at + i * 3);
        // Packed as 0xRRGGBB, the layout IsBlack takes apart: bytes 10 20 30 (hex) become
        // 0x102030. They are read as unsigned char because a plain char may be negative from 0x80
        // on, which would spoil the higher channels.
        picture.pixels[i] = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return true;
}

bool TakeScreenshot(const Compositor& compositor, Picture& picture) {
    if (compositor.kind == CompositorKind::Weston) {
        // The picture is that of the whole X root window, so places in it are root coordinates,
        // the same ones ClickOnWeston takes.
        Display* display = compositor.xServer.display;
        return display != nullptr && CaptureWindow(display, DefaultRootWindow(display), picture);
    }
    std::string path = compositor.directory + "/screenshot.ppm";
    std::string output;
    bool taken = RunTool(compositor, {"grim", "-t", "ppm", path}, output) && ReadPpm(path, picture);
    // Removed after a failure too, so a later call cannot read an old picture.
    std::remove(path.c_str());
    return taken;
}

// The X server hands the keyboard to the window under the pointer (no window
// manager there): weston's own window, which passes the keys to its focused client.
// weston notices the pointer only once it has entered that window from outside.
static void PointAtWeston(Display* display, int x, int y) {
    // The far corner, (1599, 999), is taken to lie outside weston's window. XSync waits until the
    // server has handled the motion, and the pause lets weston see the leaving before the
    // entering.
    XTestFakeMotionEvent(display, -1, XVFB_WIDTH - 1, XVFB_HEIGHT - 1, CurrentTime);
    XSync(display, False);
    SleepSeconds(0.1);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

bool TapWestonKeys(const Compositor& compositor, const std::vector<const char*>& keyNames) {
    Display* display = compositor.xServer.display;
    if (display == nullptr) {
        return false;
    }
    // The middle of weston's window, given in root coordinates; this relies on the window starting
    // at the root's origin.
    PointAtWeston(display, WESTON_WIDTH / 2, WESTON_HEIGHT / 2);
    SleepSeconds(0.1);
    bool sent = true;
    for (const char* name : keyNames) {
        // SendKey stands before && so that it runs even after an earlier failure: the remaining
        // keys are still sent and only the result remembers the failure.
        sent = SendKey(display, name, true) && sent;
        SleepSeconds(0.05);
    }
    // Released in reverse, as a hand would: Alt_L and Return go down in that order, then Return
    // comes up before Alt_L, so the modifier covers the whole stroke.
    for (auto name = keyNames.rbegin(); name != keyNames.rend(); ++name) {
        sent = SendKey(display, *name, false) && sent;
        SleepSeconds(0.05);
    }
    return sent;
}

void ClickOnWeston(const Compositor& compositor, int x, int y) {
    Display* display = compositor.xServer.display;
    if (display == nullptr) {
        return;
    }
    // The frame finds its button from where the pointer moved: move, pause, click.
    PointAtWeston(display, x - 4, y);
    SleepSeconds(0.2);
    // This short step of four pixels is the motion that ends on the target; the one before only
    // brought the pointer in from outside.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    SleepSeconds(0.2);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    SleepSeconds(0.1);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// The largest centred 4:3 area, with the ratio compared by cross-multiplying to stay in integers.
// 1000x600: 3000 > 2400, so the width is 2401 / 3 = 800 and x moves by 100. 600x1000: the height
// is 1802 / 4 = 450 and y moves by 275. The added 1 and 2 round to the nearest pixel, and an exact
// 4:3 window comes back unchanged.
Area CentredFourByThree(const Area& window) {
    Area area = window;
    if (window.width * 3 > window.height * 4) {
        area.width = (window.height * 4 + 1) / 3;
        area.x = window.x + (window.width - area.width) / 2;
    } else {
        area.height = (window.width * 3 + 2) / 4;
        area.y = window.y + (window.height - area.height) / 2;
    }
    return area;
}

static bool IsBlack(std::uint32_t pixel) {
    return int((pixel >> 16) & 0xFF) <= BLACK_LIMIT && int((pixel >> 8) & 0xFF) <= BLACK_LIMIT &&
           int(pixel & 0xFF) <= BLACK_LIMIT;
}

// Does no range check: callers must keep x and y inside the picture.
static std::uint32_t PixelAt(const Picture& shot, int x, int y) {
    return shot.pixels[std::size_t(y) * shot.width + x];
}

// Every sampled pixel of [x0, x1) x [y0, y1) is black; the first that is not, else.
static bool IsBlackBand(const Picture& shot, int x0, int y0, int x1, int y1, std::string& message) {
    // Steps of two look at a quarter of the pixels. A band whose end does not lie past its start
    // has no pixels and passes, which ShowsLetterboxedScene counts on.
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            if (!IsBlack(PixelAt(shot, x, y))) {
                std::ostringstream text;
                text << "not black at (" << x << ", " << y << "): 0x" << std::hex
                     << PixelAt(shot, x, y);
                message = text.str();
                return false;
            }
        }
    }
    return true;
}

// The shares of sky and of black among the pixels of [x0, x1) x [y0, y1).
struct Shares {
    double sky, black;
};
static Shares MeasureShares(const Picture& shot, int x0, int y0, int x1, int y1) {
    long sky = 0, black = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::uint32_t pixel = PixelAt(shot, x, y);
            sky += IsSkyPixel(pixel, SKY_TOLERANCE) ? 1 : 0;
            black += IsBlack(pixel) ? 1 : 0;
            ++all;
        }
    }
    // An empty rectangle counts as no sky and all black, so it fails both limits instead of
    // dividing by zero. This happens when an area is under 25 pixels in one direction and its
    // strip gets no thickness.
    if (all == 0) {
        return Shares{0.0, 1.0};
    }
    return Shares{double(sky) / double(all), double(black) / double(all)};
}

bool ShowsLetterboxedScene(const Picture& shot, const Area& window, std::string& message) {
    // Must come before any pixel is read, since all bands and strips are laid out inside this
    // window.
    if (window.width <= 0 || window.height <= 0 || window.x < 0 || window.y < 0 ||
        window.x + window.width > shot.width || window.y + window.height > shot.height) {
        message = "the window lies outside the screenshot";
        return false;
    }
    Area area = CentredFourByThree(window);
    // Right and bottom ends are exclusive. A 1000x600 window at the origin has its area at x 100
    // to 900: the left band covers x 0 to 97 and the right one 903 to 1000, while the upper band
    // would end at y -3 and the lower start at 603, so both are empty.
    int right = window.x + window.width, bottom = window.y + window.height;
    int areaRight = area.x + area.width, areaBottom = area.y + area.height;
    // Bands: left and right of a wide window, above and below a tall one.
    if (!IsBlackBand(shot, window.x, window.y, area.x - EDGE_MARGIN, bottom, message) ||
        !IsBlackBand(shot, areaRight + EDGE_MARGIN, window.y, right, bottom, message) ||
        !IsBlackBand(shot, window.x, window.y, right, area.y - EDGE_MARGIN, message) ||
        !IsBlackBand(shot, window.x, areaBottom + EDGE_MARGIN, right, bottom, message)) {
        return false;
    }
    // The scene reaches every edge of the area: each edge strip shows sky and next to
    // no black. Figures may cover much of a strip (one close to the camera, one that
    // bounces high), but they are never black over more than a speck.
    constexpr double MIN_SKY = 0.1, MAX_BLACK = 0.02;
    int x0 = area.x + EDGE_MARGIN, x1 = areaRight - EDGE_MARGIN;
    int y0 = area.y + EDGE_MARGIN, y1 = areaBottom - EDGE_MARGIN;
    // Strips are a twenty-fifth of the area thick: for 800x600 those at the sides are 32 pixels
    // wide, those at top and bottom 24 high.
    int across = area.width / 25, down = area.height / 25;
    struct Strip {
        const char* name;
        int x0, y0, x1, y1;
    };
    const Strip STRIPS[] = {{"top", x0, y0, x1, y0 + down},
                            {"bottom", x0, y1 - down, x1, y1},
                            {"left", x0, y0, x0 + across, y1},
                            {"right", x1 - across, y0, x1, y1}};
    for (const Strip& strip : STRIPS) {
        Shares shares = MeasureShares(shot, strip.x0, strip.y0, strip.x1, strip.y1);
        // The top strip of an 800x600 area has 794 * 24 = 19056 pixels, so it needs at least 1906
        // of sky and may have at most 381 black.
        if (shares.sky < MIN_SKY || shares.black > MAX_BLACK) {
            std::ostringstream text;
            text << "the " << strip.name << " edge of the 4:3 area " << area.width << "x"
                 << area.height << " at (" << area.x << ", " << area.y
                 << ") is not the scene: " << shares.sky << " sky, " << shares.black << " black";
            message = text.str();
            return false;
        }
    }
    return true;
}

Area FindSky(const Picture& shot) {
    // The minima start past the picture and the maxima before it, so the first sky pixel sets all
    // four, and maxX still at -1 means that none was found.
    int minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (IsSkyPixel(PixelAt(shot, x, y), SKY_TOLERANCE)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        return Area{0, 0, 0, 0};
    }
    // Both ends belong to the box, hence the 1: columns 10 to 12 are 3 wide. It spans all sky
    // pixels, whatever lies between them, so a single stray one widens it.
    return Area{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Counts matches that do not overlap, as each search starts behind the last match: "aa" is found
// twice in "aaaa". The text must not be empty, or the search would never move on.
int CountInFile(const std::string& path, const std::string& text) {
    std::string data = ReadWholeFile(path);
    int count = 0;
    for (std::size_t at = data.find(text); at != std::string::npos;
         at = data.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

bool SaveScreenshot(const Picture& picture, const std::string& path) {
    // Writes the form that ReadPpm reads. Binary mode keeps pixel bytes equal to a newline from
    // being translated on platforms that do so.
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (std::uint32_t pixel : picture.pixels) {
        char rgb[3] = {char((pixel >> 16) & 0xFF), char((pixel >> 8) & 0xFF), char(pixel & 0xFF)};
        file.write(rgb, 3);
    }
    // A stream that failed to open or to write stays failed and ignores later writes, so one check
    // here covers the steps above.
    return bool(file);
}
