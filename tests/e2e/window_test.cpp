// The real program in a private Xvfb: its window, caption, quitting, a missing display,
// missing assets and the full-screen switch.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "session.h"

namespace {

// The caption while the window is still new, before the first report can come
// (the pid that finds the window may be set a moment before the caption).
std::string EarlyCaption(Session& session) {
    std::string caption;
    double start = NowSeconds();
    while (caption.empty() && NowSeconds() - start < 2.0) {
        caption = ReadCaption(session.server.display, session.window);
        SleepSeconds(0.001);
    }
    return caption;
}

} // namespace

TEST(Window, OpensFixedSize1024x768CentredAndCaptionedWithTheProgramName) {
    Session session;
    std::string message;
    ASSERT_TRUE(OpenSession(session, message)) << message;
    ASSERT_TRUE(LaunchInSession(session, ProgramUnderTest(), message)) << message;
    EXPECT_EQ(EarlyCaption(session), "scene");
    ASSERT_TRUE(WaitUntilShown(session, message)) << message;

    WindowGeometry geometry = ReadWindowGeometry(session.server.display, session.window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);
    // Centred on a screen of exactly its size.
    EXPECT_EQ(geometry.x, (SCREEN_WIDTH - 1024) / 2);
    EXPECT_EQ(geometry.y, (SCREEN_HEIGHT - 768) / 2);
    SizeLimits limits = ReadSizeLimits(session.server.display, session.window);
    EXPECT_EQ(limits.minWidth, 1024);
    EXPECT_EQ(limits.minHeight, 768);
    EXPECT_EQ(limits.maxWidth, 1024);
    EXPECT_EQ(limits.maxHeight, 768);

    std::string caption = WaitForReportCaption(session, REPORT_TIMEOUT);
    long triangles = -1, frameRate = -1;
    ASSERT_TRUE(ParseReport(caption, triangles, frameRate)) << caption << SessionLog(session);
    EXPECT_GE(triangles, 0);
    EXPECT_GT(frameRate, 0);
}

// The caption rule: the file name without its last extension, cut at 127 characters.
TEST(Window, InitialCaptionIsTheFileNameWithoutItsLastExtension) {
    std::string longStem(150, 'n');
    struct Case {
        std::string fileName;
        std::string caption;
    };
    const Case cases[] = {
        {"scene.exe", "scene"},
        {"my.scene.exe", "my.scene"},
        {"my.scene", "my"},
        {"plain", "plain"},
        {longStem + ".bin", longStem.substr(0, 127)},
    };
    Session session;
    std::string message;
    ASSERT_TRUE(OpenSession(session, message)) << message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        std::string program = PlaceProgramCopy(session, c.fileName, false);
        ASSERT_FALSE(program.empty());
        ASSERT_TRUE(LaunchInSession(session, program, message)) << message;
        EXPECT_EQ(EarlyCaption(session), c.caption);
        StopProgram(session.run);
    }
}

// Alone in a directory the program still starts, draws only sky and counts no triangles.
TEST(Window, WithoutAssetsShowsOnlySkyAndReportsNoTriangles) {
    Session session;
    std::string message;
    ASSERT_TRUE(OpenSession(session, message)) << message;
    std::string program = PlaceProgramCopy(session, "scene", false);
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(LaunchInSession(session, program, message)) << message;
    EXPECT_EQ(EarlyCaption(session), "scene");
    ASSERT_TRUE(WaitUntilShown(session, message)) << message;

    std::string caption = WaitForReportCaption(session, REPORT_TIMEOUT);
    long triangles = -1, frameRate = -1;
    ASSERT_TRUE(ParseReport(caption, triangles, frameRate)) << caption << SessionLog(session);
    EXPECT_EQ(triangles, 0);
    EXPECT_GT(frameRate, 0);

    Picture picture;
    ASSERT_TRUE(Capture(session, picture));
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    EXPECT_EQ(CountNonSkyPixels(picture, 2), 0);
    EXPECT_TRUE(IsSkyPixel(picture.pixels[0], 2)) << std::hex << picture.pixels[0];
}

enum class QuitBy { EscapeKey, CloseRequest, Terminate };

namespace {

void Quit(Session& session, QuitBy how) {
    switch (how) {
    case QuitBy::EscapeKey:
        FocusWindow(session.server.display, session.window);
        TapKey(session.server.display, "Escape");
        break;
    case QuitBy::CloseRequest:
        SendCloseRequest(session.server.display, session.window);
        break;
    case QuitBy::Terminate:
        SendSignal(session.run, SIGTERM);
        break;
    }
}

} // namespace

// Escape, the window's close request and SIGTERM all end the program with code 0;
// other keys (typed and cursor keys alike) do not end it.
TEST(Window, EscapeCloseRequestAndTerminateExitWithCodeZero) {
    struct Case {
        const char* name;
        QuitBy how;
    };
    const Case cases[] = {{"Escape", QuitBy::EscapeKey},
                          {"WM_DELETE_WINDOW", QuitBy::CloseRequest},
                          {"SIGTERM", QuitBy::Terminate}};
    Session session;
    std::string message;
    ASSERT_TRUE(OpenSession(session, message)) << message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LaunchInSession(session, ProgramUnderTest(), message)) << message;
        ASSERT_TRUE(WaitUntilShown(session, message)) << message;
        // Quit only once the frame loop is known to run.
        std::string caption = WaitForReportCaption(session, REPORT_TIMEOUT);
        long triangles = -1, frameRate = -1;
        ASSERT_TRUE(ParseReport(caption, triangles, frameRate)) << caption << SessionLog(session);
        FocusWindow(session.server.display, session.window);
        TapKey(session.server.display, "space");
        TapKey(session.server.display, "Left");
        TapKey(session.server.display, "k");
        SleepSeconds(0.3);
        ASSERT_TRUE(IsRunning(session.run)) << SessionLog(session);

        Quit(session, c.how);
        ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
        EXPECT_TRUE(result.inTime) << "still running after " << EXIT_TIMEOUT << " s";
        EXPECT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_EQ(result.exitCode, 0) << SessionLog(session);
    }
}

namespace {

int CountLines(const std::string& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    return lines;
}

} // namespace

// Without a display, or with one that cannot be reached, the program says so in one
// line and fails at once, instead of running invisibly; with or without a login session
// (XDG_RUNTIME_DIR, valid or not), where display libraries tend to add complaints of
// their own.
TEST(Window, WithoutDisplayPrintsOneLineAndFails) {
    Session session;
    session.directory = MakeTempDirectory();
    ASSERT_FALSE(session.directory.empty());
    // A display number that no X server of this machine answers.
    int unused = 900;
    while (access(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), F_OK) == 0) {
        unused++;
    }
    const std::string unreachable = ":" + std::to_string(unused);
    struct Case {
        const char* name;
        std::string display;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {"login session", "", {"XDG_RUNTIME_DIR=" + session.directory}},
        {"bare environment", "", {}},
        {"unreachable display", unreachable, {}},
        {"unreachable display, login session",
         unreachable,
         {"XDG_RUNTIME_DIR=" + session.directory}},
        {"unreachable display, no such runtime folder",
         unreachable,
         {"XDG_RUNTIME_DIR=" + session.directory + "/none"}},
        {"unreachable display, relative runtime folder", unreachable, {"XDG_RUNTIME_DIR=relative"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LaunchProgram(session.run, ProgramUnderTest(), c.display,
                                  session.directory + "/stderr.txt", c.environment));
        ExitResult result = WaitForExit(session.run, 5.0);
        ASSERT_TRUE(result.inTime) << "no exit within 5 s";
        ASSERT_TRUE(result.exited) << "signal " << result.signal;
        EXPECT_NE(result.exitCode, 0);
        std::string text = ReadWholeFile(session.run.stderrPath);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(CountLines(text), 1) << text;
        EXPECT_EQ(text.rfind("scene: ", 0), 0u) << text;
        EXPECT_NE(text.find("display"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n') << text;
    }
}

namespace {

// Collects window events until the counter (a field of events) passes above; bounded.
bool WaitForEvent(Session& session, WindowEvents& events, const int& counter, int above) {
    double start = NowSeconds();
    while (counter <= above && NowSeconds() - start < REPORT_TIMEOUT) {
        CollectWindowEvents(session.server.display, session.window, events);
        SleepSeconds(0.02);
    }
    return counter > above;
}

} // namespace

// Under Xvfb the only display mode is the screen's own 1024x768, so Alt+Enter can
// switch: the window asks for full screen and covers the screen, and Alt+Enter again
// returns it to its framed, fixed-size form; the program keeps running and reporting.
TEST(Window, AltEnterSwitchesToFullScreenAndBack) {
    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, ProgramUnderTest(), message)) << message;
    _XDisplay* display = session.server.display;
    WatchWindow(display, session.window);
    FocusWindow(display, session.window);
    WindowEvents events{};

    PressAltEnter(display);
    ASSERT_TRUE(WaitForEvent(session, events, events.fullScreenAdds, 0))
        << "no full-screen request" << SessionLog(session);
    SleepSeconds(0.3);
    WindowGeometry full = ReadWindowGeometry(display, session.window);
    EXPECT_TRUE(full.viewable);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(full.width, SCREEN_WIDTH);
    EXPECT_EQ(full.height, SCREEN_HEIGHT);
    CollectWindowEvents(display, session.window, events);
    EXPECT_TRUE(WaitForEvent(session, events, events.captionChanges, events.captionChanges))
        << "no report in full screen";
    EXPECT_TRUE(IsRunning(session.run)) << SessionLog(session);

    PressAltEnter(display);
    ASSERT_TRUE(WaitForEvent(session, events, events.fullScreenRemoves, 0))
        << "no return to the framed window";
    SleepSeconds(0.3);
    WindowGeometry framed = ReadWindowGeometry(display, session.window);
    EXPECT_TRUE(framed.viewable);
    EXPECT_EQ(framed.width, 1024);
    EXPECT_EQ(framed.height, 768);
    EXPECT_EQ(framed.x, (SCREEN_WIDTH - 1024) / 2);
    EXPECT_EQ(framed.y, (SCREEN_HEIGHT - 768) / 2);
    SizeLimits limits = ReadSizeLimits(display, session.window);
    EXPECT_EQ(limits.minWidth, 1024);
    EXPECT_EQ(limits.maxWidth, 1024);
    EXPECT_EQ(limits.minHeight, 768);
    EXPECT_EQ(limits.maxHeight, 768);
    CollectWindowEvents(display, session.window, events);
    EXPECT_TRUE(WaitForEvent(session, events, events.captionChanges, events.captionChanges))
        << "no report after the switch back";
    long triangles = -1, frameRate = -1;
    EXPECT_TRUE(ParseReport(ReadCaption(display, session.window), triangles, frameRate));
    EXPECT_GT(frameRate, 0);
    ASSERT_TRUE(IsRunning(session.run)) << SessionLog(session);

    FocusWindow(display, session.window);
    TapKey(display, "Escape");
    ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
    EXPECT_TRUE(result.inTime);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}
