// Private X servers for the tests: Xvfb, or any server (Xorg) given as a command, each
// started with -displayfd so that it picks a free display number itself.
#pragma once

#include <string>
#include <vector>

struct _XDisplay; // Xlib's Display, kept out of the tests' own files

struct XServer {
    int displayNumber = -1;
    int pid = -1;
    _XDisplay* display = nullptr; // our own connection to it
};

constexpr int SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;

// Starts Xvfb (width x height x 24, no TCP) and connects to it; false when no server
// came up within a bounded time. The server's output goes to logPath.
bool StartXvfb(XServer& server, const std::string& logPath, int width = SCREEN_WIDTH,
               int height = SCREEN_HEIGHT);
// The same with another server: command is the program and its arguments, and
// "-displayfd N" goes right after the program.
bool StartXServer(XServer& server, const std::vector<std::string>& command,
                  const std::string& logPath);
void StopXServer(XServer& server);
std::string DisplayName(const XServer& server);
