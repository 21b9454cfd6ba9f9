// One run of a program on a private X server: the server, the program, its window, a
// scratch directory for logs and copies. Ended (everything killed and removed) when it goes.
#pragma once

#include <string>

#include "input.h"
#include "picture.h"
#include "process.h"
#include "program.h"
#include "tests/support/files.h"
#include "x_server.h"
#include "x_windows.h"

struct Session {
    XServer server;
    ProgramRun run;
    WindowId window = 0;
    std::string directory;
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();
};

constexpr double WINDOW_TIMEOUT = 15.0, EXIT_TIMEOUT = 10.0, REPORT_TIMEOUT = 20.0;

// The scratch directory and a 1024 x 768 Xvfb; false (with the reason in message) on failure.
bool OpenSession(Session& session, std::string& message);

// Launches the program on the session's display and waits until its window,
// found by the program's pid, exists (not yet necessarily shown).
bool LaunchInSession(Session& session, const std::string& programPath, std::string& message,
                     const std::vector<std::string>& extraEnvironment = {});

// Waits until the window is shown with its full client area.
bool WaitUntilShown(Session& session, std::string& message);

// OpenSession + LaunchInSession + WaitUntilShown.
bool StartSession(Session& session, const std::string& programPath, std::string& message,
                  const std::vector<std::string>& extraEnvironment = {});

void EndSession(Session& session);

// A copy of the program under test named fileName in the session directory, alone or
// with the six default asset files beside it; "" on failure.
std::string PlaceProgramCopy(Session& session, const std::string& fileName, bool withAssets);

// The caption once it is a report ("Scene triangles=..."), or the last caption read.
std::string WaitForReportCaption(Session& session, double timeoutSeconds);

// A screenshot of the window; false when it cannot be taken.
bool Capture(Session& session, Picture& picture);

// What the program wrote to stderr and what the X server logged, for messages.
std::string SessionLog(const Session& session);
