// The running program's path on Windows, through the wide-character API so that a
// folder with spaces or non-ASCII letters in its name works: UTF-16 from the
// system, UTF-8 with '/' between folders for the rest of the program.
#include "platform/executable.h"

#include <windows.h>

#include <string>

#include "formats/wide_text.h"

// Windows paths are at most 32767 UTF-16 units long.
constexpr DWORD LONGEST_PATH = 32768;

namespace {

// The path the program was started from, as the loader recorded it.
std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::wstring();
        }
        // A full buffer means the path was cut short.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= LONGEST_PATH) {
            return std::wstring();
        }
        path.resize(path.size() * 2);
    }
}

// The file's real path with every link resolved, as on POSIX systems; "" when the
// system cannot tell.
std::wstring FinalPath(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    std::wstring final(LONGEST_PATH, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(file, final.data(), LONGEST_PATH, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= LONGEST_PATH) {
        return std::wstring();
    }
    final.resize(length);
    // The answer comes in the long form: \\?\C:\... or \\?\UNC\server\share\...
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + final.substr(8);
    }
    if (final.rfind(L"\\\\?\\", 0) == 0) {
        return final.substr(4);
    }
    return final;
}

} // namespace

std::string ExecutablePath() {
    std::wstring path = ModulePath();
    if (path.empty()) {
        return std::string();
    }
    std::wstring real = FinalPath(path);
    const std::wstring& chosen = real.empty() ? path : real;
    std::string utf8 = Utf8FromWide(chosen.data(), static_cast<int>(chosen.size()));
    for (char& c : utf8) {
        if (c == '\\') {
            c = '/';
        }
    }
    return utf8;
}
