// The display tests' checks of mode, window and screen.
#include "checks.h"

#include <cstdlib>

constexpr double CHANGE_TIMEOUT = 10.0;
// Near-black pixels allowed on a screen that the scene covers: the figures have
// dark details (eyes, shoe soles) of a few hundred pixels at most.
constexpr long MAX_BLACK_PIXELS = 3000;
// A window centred on the desktop may sit off centre by its frame's size.
constexpr int CENTRE_TOLERANCE = 48;
// A switch keeps the program busy for a few hundred milliseconds (SDL waits for the
// window manager to carry out its requests); a user's next request comes later.
constexpr double SWITCH_SETTLE = 0.5;

std::string FixtureConfig(const std::string& name) {
    return std::string(SCENE_FIXTURE_DIR) + "/" + name;
}

namespace {

std::string Describe(const WindowGeometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + " at (" +
           std::to_string(g.x) + ", " + std::to_string(g.y) + ")";
}

std::string DescribeMode(_XDisplay* display) {
    ScreenMode mode = ReadScreenMode(display);
    return std::to_string(mode.width) + "x" + std::to_string(mode.height);
}

} // namespace

std::string CheckCoversScreen(Desktop& desktop) {
    _XDisplay* display = desktop.session.server.display;
    WindowId window = desktop.session.window;
    if (!WaitForMode(display, SCENE_WIDTH, SCENE_HEIGHT, CHANGE_TIMEOUT)) {
        return "the mode stayed " + DescribeMode(display);
    }
    if (!WaitForGeometry(display, window, 0, 0, SCENE_WIDTH, SCENE_HEIGHT, CHANGE_TIMEOUT)) {
        return "the window is " + Describe(ReadWindowGeometry(display, window));
    }
    WindowGeometry frame = ReadWindowGeometry(display, TopLevelOf(display, window));
    if (frame.x != 0 || frame.y != 0 || frame.width != SCENE_WIDTH ||
        frame.height != SCENE_HEIGHT) {
        return "the window keeps a frame: " + Describe(frame);
    }
    SleepSeconds(0.3); // a few frames in the new mode
    Picture screen;
    if (!CaptureScreen(display, screen)) {
        return "no screenshot";
    }
    long black = CountBlackPixels(screen, 0, 0, screen.width, screen.height);
    long sky = screen.width * screen.height - CountNonSkyPixels(screen, 2);
    if (black > MAX_BLACK_PIXELS || sky < screen.width * screen.height / 2) {
        return std::to_string(black) + " black and " + std::to_string(sky) + " sky pixels on " +
               std::to_string(screen.width) + "x" + std::to_string(screen.height);
    }
    SleepSeconds(SWITCH_SETTLE);
    return "";
}

std::string CheckFramedAndCentred(Desktop& desktop) {
    _XDisplay* display = desktop.session.server.display;
    WindowId window = desktop.session.window;
    if (!WaitForMode(display, DESKTOP_WIDTH, DESKTOP_HEIGHT, CHANGE_TIMEOUT)) {
        return "the mode stayed " + DescribeMode(display);
    }
    int centreX = (DESKTOP_WIDTH - SCENE_WIDTH) / 2, centreY = (DESKTOP_HEIGHT - SCENE_HEIGHT) / 2;
    WindowGeometry g{};
    bool centred = false;
    double start = NowSeconds();
    while (!centred && NowSeconds() - start < CHANGE_TIMEOUT) {
        SleepSeconds(0.02);
        g = ReadWindowGeometry(display, window);
        centred = g.viewable && g.width == SCENE_WIDTH && g.height == SCENE_HEIGHT &&
                  std::abs(g.x - centreX) <= CENTRE_TOLERANCE &&
                  std::abs(g.y - centreY) <= CENTRE_TOLERANCE;
    }
    if (!centred) {
        return "the window is " + Describe(g);
    }
    if (desktop.manager != WindowManager::NoManager && TopLevelOf(display, window) == window) {
        return "the window has no frame";
    }
    if (!WaitForFocus(display, window, CHANGE_TIMEOUT)) {
        return "the window lost the keyboard focus";
    }
    SleepSeconds(SWITCH_SETTLE);
    return "";
}

std::string CheckEscapeGivesBackTheDesktop(Desktop& desktop) {
    _XDisplay* display = desktop.session.server.display;
    TapKey(display, "Escape");
    ExitResult result = WaitForExit(desktop.session.run, EXIT_TIMEOUT);
    if (!result.inTime || !result.exited || result.exitCode != 0) {
        return "Escape did not end the program with code 0" + SessionLog(desktop.session);
    }
    if (!WaitForMode(display, DESKTOP_WIDTH, DESKTOP_HEIGHT, 2.0)) {
        return "the mode after the end is " + DescribeMode(display);
    }
    return "";
}
