// The Windows build as a user gets it: the zip (SCENE_WINDOWS_ZIP) unpacked into a
// fresh folder whose name has a space and a non-ASCII letter, scene.exe started there
// under Wine (WINEPREFIX and the rest come from the environment) on a private Xvfb.
// A held build's zip (SCENE_WINDOWS_HELD_ZIP) shows scene-capture's picture.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "held_picture.h"
#include "mesh/figure_parts.h"
#include "session.h"

namespace {

// Wine starts its own helper processes with the first program, which takes a while.
constexpr double WINE_WINDOW_TIMEOUT = 60.0;
// Figures start 1 to 3 units up and have reached the ground about 6.4 s after a reset.
constexpr double SETTLE_SECONDS = 7.0;
constexpr long MIN_FIGURE_PIXELS = 500;
// A held key moves the figures this far within HOLD_LIMIT, the sway alone does not.
constexpr double MIN_SHIFT = 100.0, MIN_SCALE = 1.5, HOLD_LIMIT = 3.0;

// A window of the process with the program's caption ("scene", then the report):
// Wine gives each process further windows of its own (an input method's, for one).
Window FindCaptionedWindow(Display* display, long pid) {
    for (const WindowEntry& entry : ListWindows(display)) {
        std::string caption = entry.pid == pid ? ReadCaption(display, entry.window) : "";
        if (caption == "scene" || caption.rfind("Scene ", 0) == 0 ||
            caption.rfind("scene-preview", 0) == 0) {
            return entry.window;
        }
    }
    return 0;
}

// The client area inside the window: under Wine, without a window manager to do it,
// the window's frame and title bar are drawn by Wine in an X window of their own,
// and the 1024 x 768 client area is a window inside it.
Window FindClientArea(Display* display, Window window) {
    std::vector<WindowEntry> windows = ListWindows(display);
    int depth = -1;
    for (const WindowEntry& entry : windows) {
        depth = entry.window == window ? entry.depth : depth;
        if (depth >= 0 && entry.depth - depth <= 4 && IsWithin(windows, entry.window, window)) {
            WindowGeometry geometry = ReadWindowGeometry(display, entry.window);
            if (geometry.width == 1024 && geometry.height == 768) {
                return entry.window;
            }
        }
    }
    return 0;
}

// A Windows path (Z: is the root under Wine) to a folder of the session.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    return windows;
}

struct WindowsZipTest : ::testing::Test {
    Session session;       // its window is the one with the caption
    Window clientArea = 0; // what the program draws in
    std::string folder;    // where the zip was unpacked
    const char* zipVariable = "SCENE_WINDOWS_ZIP";

    void SetUp() override {
        const char* zip = std::getenv(zipVariable);
        // Only scripts/test.sh's Windows tier has a zip to test (and always names it).
        if (zip == nullptr) {
            GTEST_SKIP() << zipVariable << " names no zip";
        }
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "the test keeps to a private Wine prefix";
        // A Wine server of this prefix left from before may belong to another display
        // (or to none): each test starts its own.
        StopWine();
        std::string message;
        ASSERT_TRUE(OpenSession(session, message)) << message;
        // "Scène 3D": a space, and a letter that takes two bytes in UTF-8.
        folder = session.directory + "/Sc\xC3\xA8ne 3D";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_TRUE(RunsCleanly({"unzip", "-q", zip, "-d", folder}, 60.0)) << zip;
        for (const char* name :
             {"scene.exe", "README.txt", "pop_body.x", "pop_hair.x", "pop_face.x", "pop_body.bmp",
              "pop_hair.bmp", "pop_face.bmp", "scene_figure.zip"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name)) << name;
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/scene-check.exe"));
    }

    void TearDown() override {
        if (folder.empty()) {
            return;
        }
        EndSession(session);
        // Wine's helper processes of this prefix hold on to the display that is gone.
        StopWine();
    }

    static void StopWine() {
        RunsCleanly({"wineserver", "-k"}, 30.0);
        RunsCleanly({"wineserver", "-w"}, 30.0);
    }

    // Starts the unpacked scene.exe (or another of its programs, with one argument, its
    // standard output to stdoutPath) under Wine, from another working directory, and
    // waits for its window; the first caption read is left in caption.
    void Launch(const std::vector<std::string>& environment, std::string& caption,
                const std::string& program = "scene.exe", const std::string& argument = "",
                const std::string& stdoutPath = "/dev/null") {
        const std::string launcher = session.directory + "/run-scene.sh";
        {
            std::ofstream script(launcher);
            script << "#!/bin/sh\ncd /\nexec wine '" << folder << "/" << program << "'"
                   << (argument.empty() ? "" : " '" + argument + "'") << " >'" << stdoutPath
                   << "'\n";
        }
        std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
        ASSERT_TRUE(LaunchProgram(session.run, launcher, DisplayName(session.server),
                                  session.directory + "/stderr.txt", environment));
        Display* display = session.server.display;
        double start = NowSeconds();
        while (session.window == 0 && NowSeconds() - start < WINE_WINDOW_TIMEOUT) {
            ASSERT_TRUE(IsRunning(session.run)) << "ended early: " << SessionLog(session);
            session.window = FindCaptionedWindow(display, session.run.pid);
            SleepSeconds(0.005);
        }
        ASSERT_NE(session.window, 0u) << "no window: " << SessionLog(session);
        caption = ReadCaption(display, session.window);
        std::string message;
        ASSERT_TRUE(WaitUntilShown(session, message)) << message;
    }

    // The client area, once the window has one (a message box has none of that size).
    void FindPicture() {
        double start = NowSeconds();
        while (clientArea == 0 && NowSeconds() - start < WINE_WINDOW_TIMEOUT) {
            clientArea = FindClientArea(session.server.display, session.window);
            SleepSeconds(0.01);
        }
        ASSERT_NE(clientArea, 0u) << "no 1024 x 768 client area";
    }

    bool CapturePicture(Picture& picture) {
        return CaptureWindow(session.server.display, clientArea, picture);
    }

    // Holds the key until the figures show the effect; the last picture is left in now.
    // Under load Wine may hand the window the focus only after the key went down, and
    // a key pressed before that never reaches it: so the window gets the focus again
    // and the key a second try.
    template <typename Effect> bool HoldUntilSeen(const char* key, Effect shows, Picture& now) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            FocusWindow(session.server.display, session.window);
            SleepSeconds(0.5);
            if (HoldOnce(key, shows, now)) {
                return true;
            }
        }
        return false;
    }

    template <typename Effect> bool HoldOnce(const char* key, Effect shows, Picture& now) {
        Picture before;
        if (!CapturePicture(before) || !SendKey(session.server.display, key, true)) {
            return false;
        }
        bool seen = false;
        double start = NowSeconds();
        while (!seen && NowSeconds() - start < HOLD_LIMIT && CapturePicture(now)) {
            seen =
                shows(MeasureFigures(before, 0, before.height), MeasureFigures(now, 0, now.height));
        }
        SendKey(session.server.display, key, false);
        return seen;
    }
};

// The zip of a held build (SCENE_HOLD_TIME 12, SCENE_HOLD_SEED 1000).
struct WindowsHeldZipTest : WindowsZipTest {
    WindowsHeldZipTest() {
        zipVariable = "SCENE_WINDOWS_HELD_ZIP";
    }

    // What the program runs holds the frame that scene-capture renders.
    // program runs with argument (none when empty), its output in the session's folder.
    void ExpectHeldFrame(const std::string& program, const std::string& argument,
                         const char* target) {
        Picture reference;
        std::string message;
        ASSERT_TRUE(CaptureHeldReference(session.directory, reference, message)) << message;
        ASSERT_GT(MeasureFigures(reference, 0, reference.height).count, HELD_MIN_FIGURE_PIXELS);
        std::string caption;
        Launch({}, caption, program, argument, session.directory + "/held-output.txt");
        FindPicture();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WaitForHeldFrame(session, HELD_TIMEOUT, caption))
            << "caption \"" << caption << "\"" << SessionLog(session);
        Picture held, later;
        ASSERT_TRUE(CapturePicture(held));
        SleepSeconds(0.5);
        ASSERT_TRUE(CapturePicture(later));
        EXPECT_EQ(CountChangedPixels(held, later, 0, held.height), 0) << "the frame is held";
        EXPECT_LE(ShareApartFromReference(target, held, reference), HELD_LIMIT_SHARE);
    }
};

TEST_F(WindowsHeldZipTest, HoldsTheFrameThatSceneCaptureRendersAtTheSameTimeAndSeed) {
    ExpectHeldFrame("scene.exe", "", "Wine");
}

// scene-preview on the unpacked folder runs the program's outer loop: it steps as the
// program does and holds the same frame.
TEST_F(WindowsHeldZipTest, ThePreviewHoldsTheSameFrame) {
    ExpectHeldFrame("scene-preview.exe", WindowsPath(folder), "Wine, scene-preview");
}

TEST_F(WindowsZipTest, RunsWhereUnpackedReportsMovesWithTheKeysAndEndsOnEscape) {
    std::string caption;
    Launch({}, caption);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(caption, "scene");
    // DPI aware: a client area of 1024 x 768 real pixels.
    FindPicture();
    if (HasFatalFailure()) {
        return;
    }

    // The meshes beside scene.exe were read: the report counts five figures.
    long perFigure = 0;
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x"}) {
        long count = TriangleCountOfFile(folder + "/" + name);
        ASSERT_GT(count, 0) << name;
        perFigure += count;
    }
    std::string report = WaitForReportCaption(session, 60.0);
    long triangles = -1, frameRate = -1;
    ASSERT_TRUE(ParseReport(report, triangles, frameRate)) << report << SessionLog(session);
    EXPECT_EQ(triangles, 5 * perFigure);
    EXPECT_GT(frameRate, 0);

    // The pictures were read too: textured figures, nothing magenta. Below 40 frames
    // a second the figures come down more slowly than in real time.
    SleepSeconds(session.run.startTime + SETTLE_SECONDS - NowSeconds());
    Picture picture;
    long lowerHalf = 0;
    double start = NowSeconds();
    while (lowerHalf <= MIN_FIGURE_PIXELS && NowSeconds() - start < 20.0) {
        ASSERT_TRUE(CapturePicture(picture));
        lowerHalf = MeasureFigures(picture, SCREEN_HEIGHT / 2, SCREEN_HEIGHT).count;
    }
    EXPECT_GT(lowerHalf, MIN_FIGURE_PIXELS);
    EXPECT_LT(CountMagentaPixels(picture), 50);

    Picture now;
    EXPECT_TRUE(HoldUntilSeen(
        "Down", [](Coverage was, Coverage is) { return MIN_SCALE * is.count < was.count; }, now))
        << "cursor down moves the scene away";
    EXPECT_TRUE(HoldUntilSeen(
        "Left", [](Coverage was, Coverage is) { return is.centreX - was.centreX > MIN_SHIFT; },
        now))
        << "cursor left moves the scene to the right";

    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "Escape");
    ExitResult result = WaitForExit(session.run, 30.0);
    EXPECT_TRUE(result.inTime && result.exited) << SessionLog(session);
    EXPECT_EQ(result.exitCode, 0) << SessionLog(session);
}

TEST_F(WindowsZipTest, WithoutThePicturesTheFiguresAreMagentaAndClosingExitsZero) {
    for (const char* name : {"pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"}) {
        ASSERT_TRUE(std::filesystem::remove(folder + "/" + name)) << name;
    }
    std::string caption;
    Launch({}, caption);
    FindPicture();
    if (HasFatalFailure()) {
        return;
    }
    long magenta = 0;
    Picture picture;
    double start = NowSeconds();
    while (magenta <= MIN_FIGURE_PIXELS && NowSeconds() - start < 20.0 && CapturePicture(picture)) {
        magenta = CountMagentaPixels(picture);
        SleepSeconds(0.1);
    }
    EXPECT_GT(magenta, MIN_FIGURE_PIXELS) << SessionLog(session);

    SendCloseRequest(session.server.display, session.window);
    ExitResult result = WaitForExit(session.run, 30.0);
    EXPECT_TRUE(result.inTime && result.exited) << SessionLog(session);
    EXPECT_EQ(result.exitCode, 0) << SessionLog(session);
}

// The checking tool reads a mesh by a path through the folder's name (a UTF-8
// argument, as the manifest's code page makes it) and tells what it holds.
TEST_F(WindowsZipTest, TheCheckingToolReadsAMeshInTheUnpackedFolder) {
    const std::string tool = folder + "/scene-check.exe";
    const std::string mesh = folder + "/pop_body.x";
    const std::string outputPath = session.directory + "/tool.txt";
    ExitResult result = RunToEnd({"wine", tool, mesh}, 60.0, outputPath);
    const std::string said = ReadWholeFile(outputPath);
    EXPECT_TRUE(result.inTime && result.exited && result.exitCode == 0) << said;
    const std::string expected =
        " vertices, " + std::to_string(TriangleCountOfFile(mesh)) + " triangles";
    EXPECT_NE(said.find(expected), std::string::npos) << said;
}

// A Windows program's text with its line ends as on Linux.
std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Both tools take a folder named in any language, given as a Windows path: the French
// and the Japanese folder hold the six files, scene-check finds them as intended, and
// scene-preview shows them with that verdict in its caption, then ends on Escape.
TEST_F(WindowsZipTest, TheToolsTakeFoldersNamedInAnyLanguage) {
    for (const char* name : {"Ma figure \xC3\xA9", "\xE5\x9B\xB3\xE5\xBD\xA2"}) {
        SCOPED_TRACE(name);
        const std::string figure = session.directory + "/" + name;
        ASSERT_TRUE(std::filesystem::create_directory(figure));
        for (const char* asset : FIGURE_FILES) {
            std::filesystem::copy_file(folder + "/" + asset, figure + "/" + asset);
        }
        const std::string checkOutput = session.directory + "/check.txt";
        const ExitResult check =
            RunToEnd({"wine", folder + "/scene-check.exe", WindowsPath(figure)}, 60.0, checkOutput);
        const std::string said = WithoutCarriageReturns(ReadWholeFile(checkOutput));
        EXPECT_TRUE(check.inTime && check.exited && check.exitCode == 0) << said;
        EXPECT_NE(said.find("the six asset files in " + WindowsPath(figure) + "\n"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Everything will look as intended."), std::string::npos) << said;
        // A file there by its Windows path is known by its name after the backslash.
        const ExitResult single =
            RunToEnd({"wine", folder + "/scene-check.exe", WindowsPath(figure + "/pop_hair.bmp")},
                     60.0, checkOutput);
        const std::string singleSaid = WithoutCarriageReturns(ReadWholeFile(checkOutput));
        EXPECT_TRUE(single.inTime && single.exited && single.exitCode == 0) << singleSaid;
        EXPECT_NE(singleSaid.find("\npop_hair.bmp: 128 x 128, 24 bits per pixel"),
                  std::string::npos)
            << singleSaid;

        // The preview's window, on the session's display: the Wine server that scene-check
        // started has no display, and would hand the preview none.
        StopWine();
        session.window = 0;
        const std::string report = session.directory + "/preview.txt";
        std::string caption;
        Launch({}, caption, "scene-preview.exe", WindowsPath(figure), report);
        if (HasFatalFailure()) {
            return;
        }
        // The verdict follows the window's first caption at once.
        const double start = NowSeconds();
        while (caption.find(" - ") == std::string::npos && NowSeconds() - start < 10.0) {
            SleepSeconds(0.05);
            caption = ReadCaption(session.server.display, session.window);
        }
        EXPECT_EQ(caption.substr(std::min(caption.size(), caption.find(" - "))), " - as intended")
            << caption << "\n"
            << SessionLog(session);
        FocusWindow(session.server.display, session.window);
        TapKey(session.server.display, "Escape");
        const ExitResult ended = WaitForExit(session.run, 30.0);
        EXPECT_TRUE(ended.inTime && ended.exited) << SessionLog(session);
        EXPECT_EQ(ended.exitCode, 0) << SessionLog(session);
        const std::string printed = WithoutCarriageReturns(ReadWholeFile(report));
        EXPECT_EQ(
            printed.rfind("scene-check: the six asset files in " + WindowsPath(figure) + "\n", 0),
            0u)
            << printed;
    }
}

// With no window to be had (here: a video driver that does not exist), the one
// message appears in a message box, and the exit code is 1 once it is dismissed.
TEST_F(WindowsZipTest, WithoutAWindowAMessageBoxTellsWhyAndTheExitCodeIsOne) {
    std::string caption;
    Launch({"SDL_VIDEODRIVER=no-such-driver"}, caption);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(caption, "scene");
    SleepSeconds(1.0);
    ASSERT_TRUE(IsRunning(session.run)) << "the box waits for the user";
    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "Return");
    ExitResult result = WaitForExit(session.run, 30.0);
    EXPECT_TRUE(result.inTime && result.exited) << SessionLog(session);
    EXPECT_EQ(result.exitCode, 1) << SessionLog(session);
}

} // namespace
