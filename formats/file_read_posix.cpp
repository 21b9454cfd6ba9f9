// File reading on POSIX systems (and in the browser's file system): the kind is asked
// of the path first, so that a device or a FIFO is never opened at all, and asked again
// of the opened descriptor, in case the path was swapped in between.
#include "formats/file_read.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::Directory;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::Fifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileKind::Device;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::Socket;
    }
    return FileKind::Unreadable;
}

FileKind KindOfError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return FileKind::Missing;
    case ELOOP:
        return FileKind::LoopingLink;
    case EISDIR:
        return FileKind::Directory;
    case ENXIO: // a socket, or a FIFO's other end, on some systems
        return FileKind::Socket;
    default:
        return FileKind::Unreadable;
    }
}

} // namespace

bool OpenFileForReading(const std::string& path, OpenedFile& file) {
    file = OpenedFile{FileKind::Missing, 0, 0, -1, 0};
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        file.error = errno;
        file.kind = KindOfError(errno);
        return false;
    }
    file.kind = KindOfMode(status.st_mode);
    if (file.kind != FileKind::Regular) {
        return false;
    }
    // Non-blocking, so that whatever stands there by now cannot hold the open.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        file.error = errno;
        file.kind = KindOfError(errno);
        return false;
    }
    if (fstat(descriptor, &status) != 0) {
        file.error = errno;
        close(descriptor);
        file.kind = FileKind::Unreadable;
        return false;
    }
    file.kind = KindOfMode(status.st_mode);
    if (file.kind != FileKind::Regular) {
        close(descriptor);
        return false;
    }
    file.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    file.handle = descriptor;
    return true;
}

std::int64_t ReadFileAt(OpenedFile& file, std::uint64_t offset, void* buffer, std::size_t size) {
    if (file.handle < 0) {
        file.error = EBADF;
        return -1;
    }
    if (FileReadsAbandoned()) {
        file.error = ECANCELED;
        return -1;
    }
    // One call reads at most 1 GB, which every system's read takes whole.
    size = size < (std::size_t(1) << 30) ? size : (std::size_t(1) << 30);
    for (;;) {
        const ssize_t got =
            pread(static_cast<int>(file.handle), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            file.error = errno;
            return -1;
        }
    }
}

void CloseFile(OpenedFile& file) {
    if (file.handle >= 0) {
        close(static_cast<int>(file.handle));
    }
    file.handle = -1;
}
