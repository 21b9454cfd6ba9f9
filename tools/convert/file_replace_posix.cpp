// scene-convert's file calls on POSIX: rename replaces its target already.
#include "tools/convert/file_replace.h"

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <unistd.h>

std::FILE* CreateNewFile(const std::string& path) {
    std::remove(path.c_str());
    // "x" opens only a file that it creates.
    return std::fopen(path.c_str(), "wbx");
}

bool FlushToDisk(std::FILE* file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

bool MoveOver(const std::string& from, const std::string& to, std::string& why) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    std::remove(path.c_str());
}

unsigned long ProcessNumber() {
    return static_cast<unsigned long>(::getpid());
}

bool ProcessRunning(unsigned long number) {
    // A process of another user's still runs: kill refuses with EPERM.
    return number > 0 && number <= 0x7FFFFFFFul &&
           (::kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM);
}
