// The program as a native Wayland client of sway (headless backend, no X server):
// its title, the tiled window, full screen by Alt+Enter and by sway's own command,
// and the ways out.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "compositor.h"

namespace {

constexpr double VIEW_TIMEOUT = 15.0, REPORT_TIMEOUT = 30.0, EXIT_TIMEOUT = 10.0;

struct SwaySession {
    Compositor compositor;
    ProgramRun run;
    std::string wireLog; // the program's stderr: its Wayland requests and events
    ~SwaySession() {
        StopProgram(run);
    }
};

// Polls sway's tree until the view satisfies the test, or the timeout.
template <typename Test>
SwayView WaitForView(const SwaySession& session, double timeoutSeconds, Test test) {
    double start = NowSeconds();
    SwayView view = ReadSwayView(session.compositor);
    while (!(view.found && test(view)) && NowSeconds() - start < timeoutSeconds) {
        SleepSeconds(0.1);
        view = ReadSwayView(session.compositor);
    }
    return view;
}

std::string Describe(const SwayView& view) {
    return "view '" + view.name + "' " + std::to_string(view.width) + "x" +
           std::to_string(view.height) + " at (" + std::to_string(view.x) + ", " +
           std::to_string(view.y) + ")" + (view.fullScreen ? " full screen" : "");
}

// sway, then the program in it with its Wayland traffic logged, until sway shows it.
bool StartOnSway(SwaySession& session, SwayView& view, std::string& message) {
    if (!StartSway(session.compositor, message)) {
        return false;
    }
    std::string program = PlaceProgram(session.compositor, ProgramUnderTest());
    session.wireLog = session.compositor.directory + "/program.log";
    if (program.empty() || !LaunchClient(session.run, session.compositor, program, session.wireLog,
                                         {"WAYLAND_DEBUG=client"})) {
        message = "cannot start the program";
        return false;
    }
    // The tiled size arrives with sway's second configure; the scene has drawn once
    // the window is mapped at that size.
    view = WaitForView(session, VIEW_TIMEOUT, [](const SwayView& v) { return v.width > 0; });
    if (!view.found) {
        message = "no window on sway: " + ReadWholeFile(session.wireLog).substr(0, 2000);
        return false;
    }
    return true;
}

// A failing picture stays beside the test as <test>.ppm.
void KeepForALook(const Picture& shot) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
        c = (c == '/') ? '_' : c;
    }
    SavePpm(shot, name + ".ppm");
}

// Types on a new virtual keyboard until the program's log shows the keys arrived: a
// program busy with a long frame may take up the keyboard only after the keys went
// out on it, and those are lost (never late).
bool TypeForProgram(const SwaySession& session, const std::vector<std::string>& keys) {
    constexpr int ATTEMPTS = 3;
    constexpr double ARRIVAL_TIMEOUT = 3.0;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int before = CountInFile(session.wireLog, ".key(");
        if (!TypeOnSway(session.compositor, keys)) {
            return false;
        }
        double start = NowSeconds();
        while (NowSeconds() - start < ARRIVAL_TIMEOUT) {
            if (CountInFile(session.wireLog, ".key(") > before) {
                return true;
            }
            SleepSeconds(0.05);
        }
    }
    return false;
}

bool SamePlace(const SwayView& a, const SwayView& b) {
    return a.found && b.found && a.fullScreen == b.fullScreen && a.x == b.x && a.y == b.y &&
           a.width == b.width && a.height == b.height;
}

// A screenshot of the window where sway places it, taken while the layout holds still
// (sway's tree can lag a frame behind what it draws while the window settles); view
// is updated to that place.
bool LooksRight(const SwaySession& session, SwayView& view, std::string& message) {
    constexpr int ATTEMPTS = 10;
    Picture shot;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        SwayView before = ReadSwayView(session.compositor);
        SleepSeconds(0.5); // a frame or two at the new size
        if (!TakeScreenshot(session.compositor, shot)) {
            message = "no screenshot";
            return false;
        }
        view = ReadSwayView(session.compositor);
        if (SamePlace(before, view)) {
            break;
        }
    }
    if (ShowsLetterboxedScene(shot, Area{view.x, view.y, view.width, view.height}, message)) {
        return true;
    }
    KeepForALook(shot);
    return false;
}

TEST(SwayTest, NativeClientTitledWithTheNameThenTheReport) {
    SwaySession session;
    SwayView view;
    std::string message;
    ASSERT_TRUE(StartOnSway(session, view, message)) << message;
    EXPECT_EQ(view.shell, "xdg_shell");
    EXPECT_EQ(view.name, "scene");
    // The first title, asked for on the Wayland wire (the program has no DISPLAY).
    EXPECT_EQ(CountInFile(session.wireLog, ".set_title(\"scene\")"), 1);
    view = WaitForView(session, REPORT_TIMEOUT, [](const SwayView& v) { return IsReport(v.name); });
    EXPECT_TRUE(IsReport(view.name)) << Describe(view);
}

TEST(SwayTest, TiledWindowShowsTheSceneInItsCentredFourByThreeArea) {
    SwaySession session;
    SwayView view;
    std::string message;
    ASSERT_TRUE(StartOnSway(session, view, message)) << message;
    view = WaitForView(session, VIEW_TIMEOUT, [](const SwayView& v) { return v.width > 1024; });
    // sway tiles the only window over the whole output, whatever size it asked for.
    ASSERT_GT(view.width, SWAY_WIDTH - 16) << Describe(view);
    ASSERT_GT(view.height, SWAY_HEIGHT - 40) << Describe(view);
    EXPECT_FALSE(view.fullScreen);
    EXPECT_TRUE(LooksRight(session, view, message)) << Describe(view) << ": " << message;
}

// Alt+Enter (typed by the program's user), or else one of sway's own commands.
struct FullScreenStep {
    bool altEnter;
    const char* command;
};

struct FullScreenWay {
    const char* name;
    FullScreenStep enter, leave;
};
void PrintTo(const FullScreenWay& way, std::ostream* out) {
    *out << way.name;
}

class SwayFullScreenTest : public testing::TestWithParam<FullScreenWay> {};

bool Take(const SwaySession& session, const FullScreenStep& step) {
    std::string output;
    if (step.altEnter) {
        return TypeForProgram(session, {"-M", "alt", "-k", "Return", "-m", "alt"});
    }
    return RunTool(session.compositor, {"swaymsg", step.command}, output);
}

TEST_P(SwayFullScreenTest, CoversTheOutputLetterboxedAndComesBackTiled) {
    const FullScreenWay& way = GetParam();
    SwaySession session;
    SwayView view;
    std::string message;
    ASSERT_TRUE(StartOnSway(session, view, message)) << message;
    SwayView tiled =
        WaitForView(session, VIEW_TIMEOUT, [](const SwayView& v) { return v.width > 1024; });

    ASSERT_TRUE(Take(session, way.enter));
    view = WaitForView(session, VIEW_TIMEOUT, [](const SwayView& v) {
        return v.fullScreen && v.width == SWAY_WIDTH && v.height == SWAY_HEIGHT;
    });
    ASSERT_TRUE(view.fullScreen) << Describe(view);
    EXPECT_TRUE(LooksRight(session, view, message)) << Describe(view) << ": " << message;

    // One step back, whichever way the window went full screen.
    ASSERT_TRUE(Take(session, way.leave));
    view = WaitForView(session, VIEW_TIMEOUT, [&](const SwayView& v) {
        return !v.fullScreen && v.width == tiled.width && v.height == tiled.height;
    });
    ASSERT_FALSE(view.fullScreen) << Describe(view);
    EXPECT_EQ(view.width, tiled.width);
    EXPECT_TRUE(LooksRight(session, view, message)) << Describe(view) << ": " << message;
    // The program asks for each change made by Alt+Enter, once.
    EXPECT_EQ(CountInFile(session.wireLog, ".set_fullscreen("), way.enter.altEnter ? 1 : 0);
    EXPECT_EQ(CountInFile(session.wireLog, ".unset_fullscreen("), way.leave.altEnter ? 1 : 0);
}

constexpr FullScreenStep ALT_ENTER = {true, ""};
INSTANTIATE_TEST_SUITE_P(
    Ways, SwayFullScreenTest,
    testing::Values(
        FullScreenWay{"AltEnter", ALT_ENTER, ALT_ENTER},
        FullScreenWay{"SwayCommand", {false, "fullscreen enable"}, {false, "fullscreen disable"}},
        FullScreenWay{"SwayCommandThenAltEnter", {false, "fullscreen enable"}, ALT_ENTER}),
    [](const testing::TestParamInfo<FullScreenWay>& info) { return info.param.name; });

enum class Exit { Escape, Close, Terminate };

struct WayOut {
    const char* name;
    bool fullScreenFirst;
    Exit how; // Close: sway's close request (what its kill command sends)
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

class SwayWayOutTest : public testing::TestWithParam<WayOut> {};

TEST_P(SwayWayOutTest, EndsWithExitCodeZero) {
    const WayOut& way = GetParam();
    SwaySession session;
    SwayView view;
    std::string message;
    ASSERT_TRUE(StartOnSway(session, view, message)) << message;
    std::string output;
    if (way.fullScreenFirst) {
        ASSERT_TRUE(TypeForProgram(session, {"-M", "alt", "-k", "Return", "-m", "alt"}));
        view = WaitForView(session, VIEW_TIMEOUT, [](const SwayView& v) { return v.fullScreen; });
        ASSERT_TRUE(view.fullScreen) << Describe(view);
    }
    switch (way.how) {
    case Exit::Escape:
        ASSERT_TRUE(TypeForProgram(session, {"-k", "Escape"}));
        break;
    case Exit::Close:
        ASSERT_TRUE(RunTool(session.compositor, {"swaymsg", "kill"}, output));
        break;
    case Exit::Terminate:
        // To the program itself (sway knows its pid), not to runuser in between.
        ASSERT_GT(view.pid, 0);
        ASSERT_EQ(kill(view.pid, SIGTERM), 0);
        break;
    }
    ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
    ASSERT_TRUE(result.inTime);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    if (way.how == Exit::Close) {
        EXPECT_EQ(CountInFile(session.wireLog, ".close()"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SwayWayOutTest,
                         testing::Values(WayOut{"Escape", false, Exit::Escape},
                                         WayOut{"Close", false, Exit::Close},
                                         WayOut{"CloseInFullScreen", true, Exit::Close},
                                         WayOut{"TerminateInFullScreen", true, Exit::Terminate}),
                         [](const testing::TestParamInfo<WayOut>& info) {
                             return info.param.name;
                         });

TEST(SwayTest, UnreachableWaylandDisplayIsRefusedInOneLine) {
    std::string directory = MakeTempDirectory();
    ASSERT_FALSE(directory.empty());
    ProgramRun run;
    ASSERT_TRUE(
        LaunchProgram(run, ProgramUnderTest(), "", directory + "/stderr",
                      {"WAYLAND_DISPLAY=nothing-listens-here", "XDG_RUNTIME_DIR=" + directory}));
    ExitResult result = WaitForExit(run, EXIT_TIMEOUT);
    std::string said = ReadWholeFile(directory + "/stderr");
    RemoveDirectoryTree(directory);
    ASSERT_TRUE(result.inTime);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(said, "scene: cannot open the window: no display: the Wayland display cannot be "
                    "reached\n");
}

} // namespace
