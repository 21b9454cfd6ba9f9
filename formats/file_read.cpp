// What every system's file reading shares: reading on from the last chunk, and a whole
// small file at once.
#include "formats/file_read.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

std::string SystemReason(int error) {
    std::string reason = std::strerror(error);
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

namespace {

// Set once, by the thread that ends the program, and read by every reader.
std::atomic<bool> readsAbandoned{false};

} // namespace

void AbandonFileReads() {
    readsAbandoned.store(true);
}

bool FileReadsAbandoned() {
    return readsAbandoned.load(std::memory_order_relaxed);
}

std::int64_t ReadFileChunk(OpenedFile& file, void* buffer, std::size_t size) {
    const std::int64_t got = ReadFileAt(file, file.position, buffer, size);
    if (got > 0) {
        file.position += static_cast<std::uint64_t>(got);
    }
    return got;
}

bool IsFolder(const std::string& path) {
    OpenedFile file{};
    OpenFileForReading(path, file);
    CloseFile(file);
    return file.kind == FileKind::Directory;
}

bool ReadFileBytes(const std::string& path, FileBytes& file) {
    OpenedFile opened{};
    if (!OpenFileForReading(path, opened)) {
        return false;
    }
    // The file may grow after it was measured: read while there is more.
    std::size_t capacity = static_cast<std::size_t>(opened.size) + 1;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[capacity]);
    std::size_t filled = 0;
    bool failed = bytes == nullptr;
    while (!failed) {
        if (filled == capacity) {
            std::unique_ptr<char[]> larger(new (std::nothrow) char[2 * capacity]);
            if (larger == nullptr) {
                failed = true;
                break;
            }
            std::memcpy(larger.get(), bytes.get(), filled);
            bytes = std::move(larger);
            capacity *= 2;
        }
        const std::int64_t got = ReadFileChunk(opened, bytes.get() + filled, capacity - filled);
        if (got == 0) {
            break;
        }
        failed = got < 0;
        filled += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    CloseFile(opened);
    if (failed) {
        return false;
    }
    file.bytes = std::move(bytes);
    file.size = filled;
    return true;
}
