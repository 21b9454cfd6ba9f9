// scene-convert's file calls on Windows: the UTF-8 path becomes UTF-16 for the wide
// calls, so that folders with non-ASCII letters in their names work; a rename replaces
// its target only when asked to (MoveFileExW); a new file is created with CREATE_NEW,
// which fails on anything that stands there, and handed to the C library.
#include "tools/convert/file_replace.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "formats/system_error.h"
#include "formats/wide_text.h"

namespace {

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0) {
        message = Utf8FromWide(text, static_cast<int>(length));
    }
    LocalFree(text);
    // The system's messages end in a line break.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

} // namespace

std::FILE* CreateNewFile(const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        errno = EINVAL;
        return nullptr;
    }
    DeleteFileW(wide.c_str());
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOfWindowsError(GetLastError());
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

bool FlushToDisk(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool MoveOver(const std::string& from, const std::string& to, std::string& why) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!WideFromUtf8(from, wideFrom) || !WideFromUtf8(to, wideTo)) {
        why = "the name is not UTF-8";
        return false;
    }
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        why = SystemMessage(GetLastError());
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    std::wstring wide;
    if (WideFromUtf8(path, wide)) {
        DeleteFileW(wide.c_str());
    }
}

unsigned long ProcessNumber() {
    return GetCurrentProcessId();
}

bool ProcessRunning(unsigned long number) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, number);
    if (process == nullptr) {
        // One that is not there cannot be opened; one of another user's is denied.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
