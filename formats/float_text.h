// Text to double, correctly rounded, for the number conversion: the one step that
// needs the C library's or C++ library's floating-point reading, which differs by
// system (the browser's libc++ 13 has no floating-point from_chars).
#pragma once

#include <string_view>

// Reads text, which is exactly one decimal number without a sign (digits with at most
// one '.', then an optional 'e' exponent with its own sign), as the nearest double,
// ties to even. False, with value left as it was, when the rounded value is infinite
// or is zero although a digit is not. One per system: float_text_*.cpp.
bool ReadDecimalText(std::string_view text, double& value);

// Reads text, which is exactly one hexadecimal integer (digits only, at least one),
// as the nearest double, ties to even. False, with value left as it was, when that is
// infinite.
bool ReadHexIntegerText(std::string_view text, double& value);
