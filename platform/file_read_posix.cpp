// Whole-file reading on POSIX systems: open and read, sized from the file and grown
// while there is more.
#include "platform/file_read.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ReadFileBytes(const std::string& path, FileBytes& file) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // The size may be unknown (a pipe) or the file may have grown since fstat.
    struct stat status {};
    std::size_t capacity = 65536;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        capacity = static_cast<std::size_t>(status.st_size) + 1;
    }
    std::unique_ptr<char[]> bytes(new char[capacity]);
    std::size_t filled = 0;
    bool readFailed = false;
    for (;;) {
        if (filled == capacity) {
            std::unique_ptr<char[]> larger(new char[2 * capacity]);
            std::memcpy(larger.get(), bytes.get(), filled);
            bytes = std::move(larger);
            capacity *= 2;
        }
        const ssize_t got = read(descriptor, bytes.get() + filled, capacity - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            readFailed = true;
            break;
        }
    }
    close(descriptor);
    // A directory, for one, opens but cannot be read: treat it as not readable.
    if (readFailed) {
        return false;
    }
    file.bytes = std::move(bytes);
    file.size = filled;
    return true;
}
