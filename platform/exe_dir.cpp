// Where the running program lives: found through /proc/self/exe, which names the
// real file with every link resolved, so an installed link on the bin path works.
#include "platform/exe_dir.h"

#include <unistd.h>

#include <vector>

static std::string ExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableDirectory() {
    std::string path = ExecutablePath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return path.substr(0, slash); // "" for a program in the root directory
}

std::string JoinPath(std::string_view directory, std::string_view fileName) {
    std::string path(directory);
    path += '/';
    path += fileName;
    return path;
}

std::string CaptionFromExecutableName(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    return std::string(name.substr(0, 127));
}

std::string ExecutableCaption() {
    return CaptionFromExecutableName(ExecutablePath());
}
