// Whole-file reading on Windows: the UTF-8 path becomes UTF-16 for CreateFileW, so
// that folders with non-ASCII letters in their names work; read in pieces a DWORD
// can count, grown while there is more.
#include "platform/file_read.h"

#include <windows.h>

#include <cstring>
#include <string>

// ReadFile counts in DWORDs: ask for at most this much at a time.
constexpr std::size_t READ_PIECE = std::size_t(1) << 30;

static bool WideFromUtf8(const std::string& text, std::wstring& converted) {
    if (text.empty()) {
        return false;
    }
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0) {
        return false;
    }
    converted.assign(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        converted.data(), units);
    return true;
}

bool ReadFileBytes(const std::string& path, FileBytes& file) {
    std::wstring widePath;
    // A name that is not valid UTF-8, or holds a NUL, names no file.
    if (!WideFromUtf8(path, widePath) || widePath.find(L'\0') != std::wstring::npos) {
        return false;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open, as it should not.
    HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The size may be unknown (a pipe) or the file may have grown since it was asked.
    std::size_t capacity = 65536;
    LARGE_INTEGER size;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) &&
        size.QuadPart > 0) {
        capacity = static_cast<std::size_t>(size.QuadPart) + 1;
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
        std::size_t wanted = capacity - filled < READ_PIECE ? capacity - filled : READ_PIECE;
        DWORD got = 0;
        if (!ReadFile(handle, bytes.get() + filled, static_cast<DWORD>(wanted), &got, nullptr)) {
            // A pipe whose writer has gone has simply ended.
            readFailed = GetLastError() != ERROR_BROKEN_PIPE;
            break;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    CloseHandle(handle);
    if (readFailed) {
        return false;
    }
    file.bytes = std::move(bytes);
    file.size = filled;
    return true;
}
