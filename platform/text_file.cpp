// Line input for the mesh reader: the whole file is read once, lines are views into it.
#include "platform/text_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenTextFile(TextFile& file, const std::string& path) {
    file.contents.clear();
    file.position = 0;
    file.isOpen = false;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        file.contents.reserve(static_cast<std::size_t>(status.st_size));
    }
    // Read until the end rather than trusting the size: the file may still grow or be a pipe.
    char chunk[65536];
    bool readFailed = false;
    for (;;) {
        const ssize_t got = read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            file.contents.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            readFailed = true;
            break;
        }
    }
    close(descriptor);
    if (readFailed) {
        // A directory, for one, opens but cannot be read: treat it as not readable.
        file.contents.clear();
        file.contents.shrink_to_fit();
        return false;
    }
    file.isOpen = true;
    return true;
}

void OpenTextFromMemory(TextFile& file, std::string_view text) {
    file.contents.assign(text);
    file.position = 0;
    file.isOpen = true;
}

bool CharactersRemain(const TextFile& file) {
    return file.isOpen && file.position < file.contents.size();
}

std::string_view ReadLineView(TextFile& file) {
    if (!CharactersRemain(file)) {
        return {};
    }
    const char* start = file.contents.data() + file.position;
    const std::size_t left = file.contents.size() - file.position;
    const void* feed = std::memchr(start, '\n', left);
    std::size_t length =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) : left;
    file.position += feed ? length + 1 : length;
    // A CR right before the LF (or at the very end of the file) belongs to the terminator.
    if (length > 0 && start[length - 1] == '\r') {
        length--;
    }
    return std::string_view(start, length);
}

void ReadLine(TextFile& file, std::string& line) {
    line.assign(ReadLineView(file));
}

void CloseTextFile(TextFile& file) {
    file.contents.clear();
    file.contents.shrink_to_fit();
    file.position = 0;
    file.isOpen = false;
}
