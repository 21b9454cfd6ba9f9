// The running program's path in the browser: the path that the page gives the program
// (Module.thisProgram; index.html names /scene/scene, the folder where the assets are
// preloaded), or under node the path of the program's script, made absolute.
#include "platform/executable.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <vector>

// The program's own name as Emscripten's start-up knows it, into buffer.
// JavaScript, not C++: the formatter would split its operators.
// clang-format off
EM_JS(int, CopyProgramPath, (char* buffer, int size), {
    var path = typeof thisProgram == "string" ? thisProgram : "";
    stringToUTF8(path, buffer, size);
    return lengthBytesUTF8(path);
});
// clang-format on

std::string ExecutablePath() {
    std::vector<char> buffer(256);
    int length = CopyProgramPath(buffer.data(), static_cast<int>(buffer.size()));
    if (length >= static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(length) + 1);
        length = CopyProgramPath(buffer.data(), static_cast<int>(buffer.size()));
    }
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    if (path.empty() || path.front() == '/') {
        return path;
    }
    if (path.compare(0, 2, "./") == 0) {
        path.erase(0, 2);
    }
    char directory[4096];
    if (getcwd(directory, sizeof directory) == nullptr) {
        return path;
    }
    std::string absolute(directory);
    if (absolute.empty() || absolute.back() != '/') {
        absolute += '/';
    }
    return absolute + path;
}
