// X servers started with -displayfd: the server writes the display number it took on a
// pipe once it accepts connections, so parallel tests never race for a number.
#include "x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "process.h"

constexpr double SERVER_START_TIMEOUT = 20.0, SERVER_STOP_GRACE = 3.0;

namespace {

// Windows come and go while the tests read them; a vanished window must not end the
// test process through Xlib's default handler.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The display number the server writes on the pipe (a line), or -1 when it ended (the
// pipe closes) or wrote none in time.
int ReadDisplayNumber(int readFd) {
    std::string number;
    double start = NowSeconds();
    while (NowSeconds() - start < SERVER_START_TIMEOUT && number.find('\n') == std::string::npos) {
        pollfd reader = {readFd, POLLIN, 0};
        if (poll(&reader, 1, 100) > 0) {
            char buffer[16];
            ssize_t count = read(readFd, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            number.append(buffer, std::size_t(count));
        }
    }
    return number.find('\n') == std::string::npos ? -1 : std::atoi(number.c_str());
}

} // namespace

bool StartXServer(XServer& server, const std::vector<std::string>& command,
                  const std::string& logPath) {
    XSetErrorHandler(IgnoreXError);
    // The read end stays ours; the write end is the one descriptor the server inherits.
    int pipeFds[2];
    if (command.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    fcntl(pipeFds[1], F_SETFD, 0);
    std::vector<std::string> words = command;
    words[0] = FindOnPath(words[0]);
    words.insert(words.begin() + 1, {"-displayfd", std::to_string(pipeFds[1])});
    int logFd = OpenLog(logPath, true);
    server.pid = SpawnChild(words, nullptr, logFd, logFd);
    if (logFd >= 0) {
        close(logFd);
    }
    close(pipeFds[1]);
    int number = server.pid > 0 ? ReadDisplayNumber(pipeFds[0]) : -1;
    close(pipeFds[0]);
    if (number < 0) {
        StopXServer(server);
        return false;
    }
    server.displayNumber = number;
    server.display = XOpenDisplay(DisplayName(server).c_str());
    if (server.display == nullptr) {
        StopXServer(server);
        return false;
    }
    return true;
}

bool StartXvfb(XServer& server, const std::string& logPath, int width, int height) {
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    return StartXServer(server, {"Xvfb", "-screen", "0", size, "-nolisten", "tcp"}, logPath);
}

void StopXServer(XServer& server) {
    if (server.display != nullptr) {
        XCloseDisplay(server.display);
        server.display = nullptr;
    }
    if (server.pid > 0) {
        EndProcess(server.pid, SERVER_STOP_GRACE);
        server.pid = -1;
    }
    server.displayNumber = -1;
}

std::string DisplayName(const XServer& server) {
    return ":" + std::to_string(server.displayNumber);
}
