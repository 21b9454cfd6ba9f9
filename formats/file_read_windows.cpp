// File reading on Windows: the UTF-8 path becomes UTF-16 for CreateFileW, so that
// folders with non-ASCII letters in their names work. The attributes are asked first
// (a directory, a link that cannot be resolved), and the opened handle's type after
// (a pipe or a device such as CON is not read).
#include "formats/file_read.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "formats/system_error.h"
#include "formats/wide_text.h"

namespace {

// ReadFile counts in DWORDs: ask for at most this much at a time.
constexpr std::size_t READ_PIECE = std::size_t(1) << 30;

FileKind KindOfError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return FileKind::Missing;
    case ERROR_CANT_RESOLVE_FILENAME: // a symbolic link that loops
        return FileKind::LoopingLink;
    case ERROR_PIPE_BUSY:
        return FileKind::Fifo;
    default:
        return FileKind::Unreadable;
    }
}

} // namespace

bool OpenFileForReading(const std::string& path, OpenedFile& file) {
    file = OpenedFile{FileKind::Missing, 0, 0, -1, 0};
    std::wstring widePath;
    // A name that is not valid UTF-8, or holds a NUL, names no file.
    if (!WideFromUtf8(path, widePath) || widePath.find(L'\0') != std::wstring::npos) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Nothing there, or a link that loops, is told here; pipes and devices have no
        // attributes to ask (each system fails them its own way): their handle tells.
        const DWORD error = GetLastError();
        const FileKind kind = KindOfError(error);
        if (kind == FileKind::Missing || kind == FileKind::LoopingLink) {
            file.kind = kind;
            file.error = ErrnoOfWindowsError(error);
            return false;
        }
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file.kind = FileKind::Directory;
        return false;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open, as it should not.
    HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        file.kind = KindOfError(error);
        file.error = ErrnoOfWindowsError(error);
        return false;
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        file.kind = FileKind::Regular;
        break;
    case FILE_TYPE_PIPE:
        file.kind = FileKind::Fifo;
        break;
    case FILE_TYPE_CHAR:
        file.kind = FileKind::Device;
        break;
    default:
        file.kind = FileKind::Unreadable;
        break;
    }
    LARGE_INTEGER size;
    if (file.kind == FileKind::Regular && !GetFileSizeEx(handle, &size)) {
        file.kind = FileKind::Unreadable;
        file.error = ErrnoOfWindowsError(GetLastError());
    }
    if (file.kind != FileKind::Regular) {
        CloseHandle(handle);
        return false;
    }
    file.size = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

std::int64_t ReadFileAt(OpenedFile& file, std::uint64_t offset, void* buffer, std::size_t size) {
    if (file.handle == -1) {
        file.error = EBADF;
        return -1;
    }
    if (FileReadsAbandoned()) {
        file.error = ECANCELED;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(size < READ_PIECE ? size : READ_PIECE);
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, wanted, &got, &at)) {
        // Reading at or past the end is the end, not a failure.
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) {
            return 0;
        }
        file.error = ErrnoOfWindowsError(error);
        return -1;
    }
    return got;
}

void CloseFile(OpenedFile& file) {
    if (file.handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    }
    file.handle = -1;
}
