// The program as a native Wayland client of weston (its X11 backend inside a private
// Xvfb): the frame that libdecor draws with the caption, full screen by Alt+Enter,
// the ways out, and SDL's own choice when an X display is there too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compositor.h"
#include "x_windows.h"

namespace {

constexpr double WINDOW_TIMEOUT = 15.0, REPORT_TIMEOUT = 30.0, EXIT_TIMEOUT = 10.0;
constexpr int TITLE_BAR_HEIGHT = 24; // libdecor's frame, above the client area

struct WestonSession {
    Compositor compositor;
    ProgramRun run;
    std::string wireLog; // the program's stderr: its Wayland requests and events
    ~WestonSession() {
        StopProgram(run);
    }
};

// weston, then the program in it with its Wayland traffic logged; with DISPLAY set
// to weston's X server too when withXDisplay.
bool StartProgram(WestonSession& session, std::string& message, bool withXDisplay = false) {
    if (!StartWeston(session.compositor, message)) {
        return false;
    }
    std::string program = PlaceProgram(session.compositor, ProgramUnderTest());
    session.wireLog = session.compositor.directory + "/program.log";
    std::vector<std::string> environment = {"WAYLAND_DEBUG=client"};
    if (withXDisplay) {
        environment.push_back("DISPLAY=" + DisplayName(session.compositor.xServer));
    }
    if (program.empty() ||
        !LaunchClient(session.run, session.compositor, program, session.wireLog, environment)) {
        message = "cannot start the program";
        return false;
    }
    return true;
}

// Waits until the screen shows sky over an area of this size (the scene's window, or
// its 4:3 area in full screen); that area, or the last one seen.
Area WaitForSky(const WestonSession& session, int width, int height, Picture& shot) {
    double start = NowSeconds();
    Area sky{0, 0, 0, 0};
    while (NowSeconds() - start < WINDOW_TIMEOUT) {
        if (TakeScreenshot(session.compositor, shot)) {
            sky = FindSky(shot);
            if (sky.width == width && sky.height == height) {
                break;
            }
        }
        SleepSeconds(0.2);
    }
    return sky;
}

bool WaitForLine(const WestonSession& session, const std::string& text, double timeoutSeconds) {
    double start = NowSeconds();
    while (CountInFile(session.wireLog, text) == 0 && NowSeconds() - start < timeoutSeconds) {
        SleepSeconds(0.1);
    }
    return CountInFile(session.wireLog, text) > 0;
}

std::string Describe(const Area& area) {
    return std::to_string(area.width) + "x" + std::to_string(area.height) + " at (" +
           std::to_string(area.x) + ", " + std::to_string(area.y) + ")";
}

// The caption's letters in the title bar above the client area: light pixels on the
// dark bar (weston's own background there is no lighter than mid grey).
std::vector<bool> TitleLetters(const Picture& shot, const Area& window) {
    constexpr std::uint32_t LIGHT = 200;
    std::vector<bool> letters;
    for (int y = window.y - TITLE_BAR_HEIGHT; y < window.y; ++y) {
        for (int x = window.x; x < window.x + window.width; ++x) {
            std::uint32_t pixel = shot.pixels[std::size_t(y) * shot.width + x];
            letters.push_back(((pixel >> 16) & 0xFF) >= LIGHT && ((pixel >> 8) & 0xFF) >= LIGHT &&
                              (pixel & 0xFF) >= LIGHT);
        }
    }
    return letters;
}

long CountLetterPixels(const std::vector<bool>& letters) {
    return std::count(letters.begin(), letters.end(), true);
}

long CountDifferences(const std::vector<bool>& a, const std::vector<bool>& b) {
    long count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

// Screenshots until the title bar above the window holds more than minimum letter
// pixels (the frame is drawn a little after the window's first picture); the last.
std::vector<bool> WaitForTitle(const WestonSession& session, const Area& window, long minimum,
                               Picture& shot) {
    double start = NowSeconds();
    std::vector<bool> letters;
    do {
        if (TakeScreenshot(session.compositor, shot)) {
            letters = TitleLetters(shot, window);
        }
        if (CountLetterPixels(letters) > minimum) {
            break;
        }
        SleepSeconds(0.2);
    } while (NowSeconds() - start < WINDOW_TIMEOUT);
    return letters;
}

TEST(WestonTest, FramedWindowShowsTheCaptionThenTheReport) {
    WestonSession session;
    std::string message;
    ASSERT_TRUE(StartProgram(session, message)) << message;
    Picture named;
    Area window = WaitForSky(session, 1024, 768, named);
    ASSERT_EQ(window.width, 1024) << Describe(window);
    ASSERT_EQ(window.height, 768) << Describe(window);
    ASSERT_GE(window.y, TITLE_BAR_HEIGHT);
    // weston offers no server-side decorations: SDL draws its frame through libdecor,
    // out of subsurfaces of the window.
    EXPECT_EQ(CountInFile(session.wireLog, ".set_title(\"scene\")"), 1);
    EXPECT_EQ(CountInFile(session.wireLog, "zxdg_decoration_manager_v1"), 0);
    EXPECT_GE(CountInFile(session.wireLog, "-> wl_subcompositor@"), 1);
    // The title bar holds the caption: letters, then more of them for the report, in
    // other places, while the window stays put.
    std::vector<bool> nameLetters = WaitForTitle(session, window, 40, named);
    EXPECT_GT(CountLetterPixels(nameLetters), 40);

    ASSERT_TRUE(WaitForLine(session, ".set_title(\"Scene triangles=", REPORT_TIMEOUT));
    Picture reported;
    std::vector<bool> reportLetters =
        WaitForTitle(session, window, CountLetterPixels(nameLetters) + 100, reported);
    EXPECT_GT(CountLetterPixels(reportLetters), CountLetterPixels(nameLetters) + 100);
    EXPECT_GE(CountDifferences(nameLetters, reportLetters), 100);
    Area after = FindSky(reported);
    EXPECT_EQ(after.x, window.x);
    EXPECT_EQ(after.y, window.y);
}

TEST(WestonTest, AltEnterCoversTheOutputLetterboxedAndBack) {
    WestonSession session;
    std::string message;
    ASSERT_TRUE(StartProgram(session, message)) << message;
    Picture shot;
    Area window = WaitForSky(session, 1024, 768, shot);
    ASSERT_EQ(window.width, 1024) << Describe(window);

    ASSERT_TRUE(TapWestonKeys(session.compositor, {"Alt_L", "Return"}));
    ASSERT_TRUE(WaitForLine(session, ".set_fullscreen(", WINDOW_TIMEOUT));
    Area output{0, 0, WESTON_WIDTH, WESTON_HEIGHT};
    Area scene = CentredFourByThree(output);
    Area sky = WaitForSky(session, scene.width, scene.height, shot);
    bool letterboxed = ShowsLetterboxedScene(shot, output, message);
    EXPECT_TRUE(letterboxed) << Describe(sky) << ": " << message;
    if (!letterboxed) {
        SavePpm(shot, "WestonTest.AltEnterCoversTheOutputLetterboxedAndBack.ppm");
    }

    ASSERT_TRUE(TapWestonKeys(session.compositor, {"Alt_L", "Return"}));
    ASSERT_TRUE(WaitForLine(session, ".unset_fullscreen(", WINDOW_TIMEOUT));
    sky = WaitForSky(session, 1024, 768, shot);
    EXPECT_EQ(sky.width, 1024) << Describe(sky);
    EXPECT_EQ(sky.height, 768) << Describe(sky);
}

struct WayOut {
    const char* name;
    bool byEscape; // else the close button of the frame
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

class WestonWayOutTest : public testing::TestWithParam<WayOut> {};

TEST_P(WestonWayOutTest, EndsWithExitCodeZero) {
    WestonSession session;
    std::string message;
    ASSERT_TRUE(StartProgram(session, message)) << message;
    Picture shot;
    Area window = WaitForSky(session, 1024, 768, shot);
    ASSERT_EQ(window.width, 1024) << Describe(window);
    if (GetParam().byEscape) {
        ASSERT_TRUE(TapWestonKeys(session.compositor, {"Escape"}));
    } else {
        // The close button is the right-most square of the title bar.
        ClickOnWeston(session.compositor, window.x + window.width - TITLE_BAR_HEIGHT / 2,
                      window.y - TITLE_BAR_HEIGHT / 2);
    }
    ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
    ASSERT_TRUE(result.inTime);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, WestonWayOutTest,
                         testing::Values(WayOut{"Escape", true}, WayOut{"CloseButton", false}),
                         [](const testing::TestParamInfo<WayOut>& info) {
                             return info.param.name;
                         });

TEST(WestonTest, WithAnXDisplayTooSdlKeepsItsOwnChoice) {
    WestonSession session;
    std::string message;
    // SDL 2.26 tries X11 before Wayland: the window opens on the X server, not in weston.
    ASSERT_TRUE(StartProgram(session, message, true)) << message;
    double start = NowSeconds();
    WindowId window = 0;
    while (window == 0 && NowSeconds() - start < WINDOW_TIMEOUT) {
        SleepSeconds(0.1);
        window = FindWindowOfProcess(session.compositor.xServer.display, session.run.pid);
    }
    EXPECT_NE(window, 0UL);
    EXPECT_EQ(CountInFile(session.wireLog, "xdg_toplevel"), 0);
}

} // namespace
