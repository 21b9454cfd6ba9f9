// One run on a private X server, from server start to clean-up, with bounded waits.
#include "session.h"

Session::~Session() {
    EndSession(*this);
}

namespace {

// Polls until the condition holds, the program ends or WINDOW_TIMEOUT passes; the
// reason (with the logs) in message when it did not hold.
template <typename Condition>
bool WaitWhileRunning(Session& session, Condition holds, double pollSeconds, const char* endedWhen,
                      const char* timedOut, std::string& message) {
    double start = NowSeconds();
    while (NowSeconds() - start < WINDOW_TIMEOUT) {
        if (holds()) {
            return true;
        }
        if (!IsRunning(session.run)) {
            message = std::string("the program ended ") + endedWhen + ": " + SessionLog(session);
            return false;
        }
        SleepSeconds(pollSeconds);
    }
    message = std::string(timedOut) + ": " + SessionLog(session);
    return false;
}

} // namespace

bool OpenSession(Session& session, std::string& message) {
    session.directory = MakeTempDirectory();
    if (session.directory.empty()) {
        message = "no temp directory";
        return false;
    }
    if (!StartXvfb(session.server, session.directory + "/xvfb.log")) {
        message = "Xvfb did not come up: " + ReadWholeFile(session.directory + "/xvfb.log");
        return false;
    }
    return true;
}

bool LaunchInSession(Session& session, const std::string& programPath, std::string& message,
                     const std::vector<std::string>& extraEnvironment) {
    if (programPath.empty()) {
        message = "no program to launch (SCENE_PROGRAM names the program under test)";
        return false;
    }
    if (!LaunchProgram(session.run, programPath, DisplayName(session.server),
                       session.directory + "/stderr.txt", extraEnvironment)) {
        message = "cannot launch " + programPath;
        return false;
    }
    auto found = [&] {
        session.window = FindWindowOfProcess(session.server.display, session.run.pid);
        return session.window != 0;
    };
    return WaitWhileRunning(session, found, 0.002, "before its window appeared",
                            "no window with the program's _NET_WM_PID", message);
}

bool WaitUntilShown(Session& session, std::string& message) {
    auto shown = [&] {
        return ReadWindowGeometry(session.server.display, session.window).viewable;
    };
    return WaitWhileRunning(session, shown, 0.005, "before its window was shown",
                            "the window was never shown", message);
}

bool StartSession(Session& session, const std::string& programPath, std::string& message,
                  const std::vector<std::string>& extraEnvironment) {
    return OpenSession(session, message) &&
           LaunchInSession(session, programPath, message, extraEnvironment) &&
           WaitUntilShown(session, message);
}

void EndSession(Session& session) {
    StopProgram(session.run);
    StopXServer(session.server);
    RemoveDirectoryTree(session.directory);
    session.directory.clear();
    session.window = 0;
}

std::string PlaceProgramCopy(Session& session, const std::string& fileName, bool withAssets) {
    // The copy gets a directory of its own so that nothing else lies beside it.
    return PlaceProgramCopy(ProgramUnderTest(), session.directory + "/copy", fileName, withAssets);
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
    return caption;
}

bool Capture(Session& session, Picture& picture) {
    return CaptureWindow(session.server.display, session.window, picture);
}

std::string SessionLog(const Session& session) {
    return "\n--- program stderr ---\n" + ReadWholeFile(session.directory + "/stderr.txt") +
           "--- X server log ---\n" + ReadWholeFile(session.directory + "/xvfb.log");
}
