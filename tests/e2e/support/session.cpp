// One end-to-end run from server start to clean-up, with bounded waits throughout.
#include "session.h"

#include <filesystem>
#include <regex>

// Ties an X server, the program and a temp directory together in one Session. StartSession opens,
// launches and waits in that order, because each step uses what the one before stored: the
// directory for the logs, then the display, then the window. A step that fails fills message and
// returns false without undoing anything; EndSession, which the destructor calls, clears up
// whatever was reached. The polling loops also watch whether the program still runs, so an early
// crash is reported at once with both logs.
static const char* const ASSET_FILES[] = {"pop_body.x",   "pop_hair.x",   "pop_face.x",
                                          "pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"};

// Also runs when a failed ASSERT leaves the test early, so no child process or directory is left
// to the test to remove.
Session::~Session() {
    EndSession(*this);
}

bool OpenSession(Session& session, std::string& message) {
    session.directory = MakeTempDirectory();
    if (session.directory.empty()) {
        message = "no temp directory";
        return false;
    }
    if (!StartXServer(session.server, session.directory + "/xvfb.log")) {
        message = "Xvfb did not come up: " + ReadWholeFile(session.directory + "/xvfb.log");
        return false;
    }
    return true;
}

bool LaunchInSession(Session& session, const std::string& programPath, std::string& message) {
    if (!LaunchProgram(session.run, programPath, DisplayName(session.server),
                       session.directory + "/stderr.txt")) {
        message = "cannot launch " + programPath;
        return false;
    }
    double start = NowSeconds();
    while (NowSeconds() - start < WINDOW_TIMEOUT) {
        // The window is matched by the pid from the launch, so a launcher script has to exec the
        // program rather than start it as a child.
        session.window = FindWindowOfProcess(session.server.display, session.run.pid);
        if (session.window != 0) {
            return true;
        }
        if (!IsRunning(session.run)) {
            message = "the program ended before its window appeared: " + SessionLog(session);
            return false;
        }
        SleepSeconds(0.002);
    }
    message = "no window with the program's _NET_WM_PID: " + SessionLog(session);
    return false;
}

// A window can be found before it is mapped, so LaunchInSession succeeding does not yet mean that
// anything is on screen.
bool WaitUntilShown(Session& session, std::string& message) {
    double start = NowSeconds();
    while (NowSeconds() - start < WINDOW_TIMEOUT) {
        WindowGeometry geometry = ReadWindowGeometry(session.server.display, session.window);
        if (geometry.viewable) {
            return true;
        }
        if (!IsRunning(session.run)) {
            message = "the program ended before its window was shown: " + SessionLog(session);
            return false;
        }
        SleepSeconds(0.005);
    }
    message = "the window was never shown: " + SessionLog(session);
    return false;
}

bool StartSession(Session& session, const std::string& programPath, std::string& message) {
    // The && stops at the first step that fails, so message describes that step.
    return OpenSession(session, message) && LaunchInSession(session, programPath, message) &&
           WaitUntilShown(session, message);
}

void EndSession(Session& session) {
    // The program goes before the server it is connected to, and the directory last, since both
    // write their logs there. SessionLog has nothing to read after this.
    StopProgram(session.run);
    StopXServer(session.server);
    RemoveDirectoryTree(session.directory);
    // Cleared so that a second call, such as the destructor's after an explicit one, removes
    // nothing.
    session.directory.clear();
    session.window = 0;
}

std::string PlaceProgramCopy(Session& session, const std::string& fileName, bool withAssets) {
    // The copy gets a directory of its own so that nothing else lies beside it.
    std::string directory = session.directory + "/copy";
    std::error_code error;
    // An existing directory is no error here, so a second copy in the same session lands beside
    // the first, along with any assets placed then.
    std::filesystem::create_directory(directory, error);
    if (error || !CopyExecutable(SCENE_PROGRAM, directory + "/" + fileName)) {
        return "";
    }
    if (withAssets) {
        for (const char* asset : ASSET_FILES) {
            if (!CopyFile(std::string(SCENE_BIN_DIR) + "/" + asset, directory + "/" + asset)) {
                return "";
            }
        }
    }
    return directory + "/" + fileName;
}

std::string WaitForReportCaption(Session& session, double timeoutSeconds) {
    std::string caption;
    double start = NowSeconds();
    while (NowSeconds() - start < timeoutSeconds && IsRunning(session.run)) {
        caption = ReadCaption(session.server.display, session.window);
        if (caption.rfind("Scene triangles=", 0) == 0) {
            return caption;
        }
        SleepSeconds(0.02);
    }
    // On timeout or when the program ends, this is the last caption read, or "" if none was, so
    // callers must still check it, for example with ParseReport.
    return caption;
}

bool ParseReport(const std::string& caption, long& triangles, long& frameRate) {
    static const std::regex REPORT("Scene triangles=(-?[0-9]+) fps=(-?[0-9]+)");
    std::smatch match;
    // The whole caption has to match: "Scene triangles=1200 fps=60" gives 1200 and 60, but any
    // text after it fails, so callers cut off a suffix first. On failure both outputs keep their
    // old values.
    if (!std::regex_match(caption, match, REPORT)) {
        return false;
    }
    triangles = std::stol(match[1].str());
    frameRate = std::stol(match[2].str());
    return true;
}

bool Capture(Session& session, Picture& picture) {
    return CaptureWindow(session.server.display, session.window, picture);
}

std::string SessionLog(const Session& session) {
    return "\n--- program stderr ---\n" + ReadWholeFile(session.directory + "/stderr.txt") +
           "--- Xvfb log ---\n" + ReadWholeFile(session.directory + "/xvfb.log");
}
