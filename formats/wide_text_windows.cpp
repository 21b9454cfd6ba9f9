// UTF-8 and UTF-16 on Windows, through the system's own converter; invalid input is
// refused rather than replaced, so that a name never turns into another one.
#include "formats/wide_text.h"

#include <windows.h>

bool WideFromUtf8(const std::string& text, std::wstring& converted) {
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0) {
        return false;
    }
    converted.assign(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        converted.data(), units);
    return true;
}

std::string Utf8FromWide(const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), bytes, nullptr, nullptr);
    // A NUL-ended text converts with its NUL.
    if (length < 0) {
        converted.pop_back();
    }
    return converted;
}
