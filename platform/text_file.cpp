// Line input for the mesh reader: the whole file is read once, lines are views into it.
#include "platform/text_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenTextFile(TextFile& file, const std::string& path) {
    CloseTextFile(file);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // Sized from the file, then grown while there is more: the size may be unknown
    // (a pipe) or the file may have grown.
    struct stat status {};
    std::size_t capacity = 65536;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        capacity = static_cast<std::size_t>(status.st_size) + 1;
    }
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t filled = 0;
    bool readFailed = false;
    for (;;) {
        if (filled == capacity) {
            std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(2 * capacity);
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
    file.isOpen = true;
    return true;
}

void OpenTextFromMemory(TextFile& file, std::string_view text) {
    CloseTextFile(file);
    file.bytes = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    std::memcpy(file.bytes.get(), text.data(), text.size());
    file.size = text.size();
    file.isOpen = true;
}

bool CharactersRemain(const TextFile& file) {
    return file.isOpen && file.position < file.size;
}

std::string_view ReadLineView(TextFile& file) {
    if (!CharactersRemain(file)) {
        return {};
    }
    const char* start = file.bytes.get() + file.position;
    const std::size_t left = file.size - file.position;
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
    file.bytes.reset();
    file.size = 0;
    file.position = 0;
    file.isOpen = false;
}
