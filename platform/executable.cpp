// Where the running program lives: its directory and name, taken from the path that
// each system's ExecutablePath gives (executable_<system>.cpp).
#include "platform/executable.h"

std::string ExecutableDirectory() {
    std::string path = ExecutablePath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return path.substr(0, slash); // "" for a program in the root directory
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
