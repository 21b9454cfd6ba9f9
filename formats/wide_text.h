// UTF-8 and the UTF-16 of the Windows wide-character calls, one way each, for every
// Windows file of the program (built on Windows only).
#pragma once

#include <string>

// The UTF-16 of text; false for an empty text, one holding a NUL (which would end the
// wide string early and name another file) or one that is not UTF-8.
bool WideFromUtf8(const std::string& text, std::wstring& converted);

// The UTF-8 of length UTF-16 units of text, or of text up to its NUL when length is -1;
// empty when it cannot be converted.
std::string Utf8FromWide(const wchar_t* text, int length = -1);
