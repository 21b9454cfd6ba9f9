// The running program's path on POSIX systems: /proc/self/exe names the real file
// with every link resolved, so an installed link on the bin path works.
#include "platform/executable.h"

#include <unistd.h>

#include <vector>

std::string ExecutablePath() {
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
