// The number grammar's scanners, shared by the conversion and by NumberTextLength (which
// only the checker links).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The value of c as a digit of base, or -1 when it is none.
int DigitValue(char c, int base);

// What the scan of a decimal number found.
struct DecimalScan {
    std::size_t length;       // of the number; 0 when the text does not begin with one
    std::size_t exponentMark; // position of its exponent letter, or npos
    std::int64_t leadPower;   // power of ten of the first non-zero digit, with the exponent
    std::uint64_t mantissa;   // the digits as one integer, while there are at most 19
    int significantDigits;    // digits from the first non-zero one on (saturated)
    std::int64_t scale;       // value = mantissa * 10^scale, when the digits fit
};

// The decimal number that starts text after its sign: digits with at most one point,
// at least one digit, then an exponent only when it has digits.
DecimalScan ScanDecimal(std::string_view text);
