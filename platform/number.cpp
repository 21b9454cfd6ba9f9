// Text to number conversion for the mesh files, exact and independent of the locale.
#include "platform/number.h"

#include <cstdint>
#include <limits>
#include <string>

#include "platform/float_text.h"

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of c as a digit of base, or -1 when it is none.
int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// The integer that the leading digits of text denote in base 2, 8 or 16, correctly
// rounded to double however many digits there are: the digits are rewritten as
// hexadecimal ones, whose reading rounds exactly.
double ConvertBasedInteger(std::string_view text, int base) {
    std::size_t digitCount = 0;
    while (digitCount < text.size() && DigitValue(text[digitCount], base) >= 0) {
        digitCount++;
    }
    if (digitCount == 0) {
        return 0.0;
    }
    std::string hexDigits;
    if (base == 16) {
        hexDigits.assign(text.substr(0, digitCount));
    } else {
        const int bitsPerDigit = base == 8 ? 3 : 1;
        std::string bits;
        bits.reserve(digitCount * bitsPerDigit + 3);
        for (std::size_t i = 0; i < digitCount; i++) {
            const int digit = DigitValue(text[i], base);
            for (int bit = bitsPerDigit - 1; bit >= 0; bit--) {
                bits.push_back(((digit >> bit) & 1) ? '1' : '0');
            }
        }
        bits.insert(0, (4 - bits.size() % 4) % 4, '0');
        static const char HEX[] = "0123456789abcdef";
        hexDigits.reserve(bits.size() / 4);
        for (std::size_t i = 0; i < bits.size(); i += 4) {
            const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 +
                               (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
            hexDigits.push_back(HEX[nibble]);
        }
    }
    double value = 0.0;
    // An integer can only be too large, never too small.
    if (!ReadHexIntegerText(hexDigits, value)) {
        value = std::numeric_limits<double>::infinity();
    }
    return value;
}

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
DecimalScan ScanDecimal(std::string_view text) {
    DecimalScan scan{0, std::string_view::npos, 0, 0, 0, 0};
    std::size_t i = 0;
    std::size_t digits = 0;
    bool seenNonZero = false;
    std::int64_t integerDigits = 0;
    std::int64_t fractionDigits = 0;
    const auto takeDigit = [&](char c) {
        if (seenNonZero || c != '0') {
            seenNonZero = true;
            if (scan.significantDigits < 20) {
                scan.significantDigits++;
            }
            if (scan.significantDigits <= 19) {
                scan.mantissa = scan.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            }
        }
        digits++;
    };
    while (i < text.size() && IsDecimalDigit(text[i])) {
        if (seenNonZero || text[i] != '0') {
            integerDigits++;
        }
        takeDigit(text[i]);
        i++;
    }
    if (seenNonZero) {
        scan.leadPower = integerDigits - 1;
    }
    if (i < text.size() && text[i] == '.') {
        i++;
        while (i < text.size() && IsDecimalDigit(text[i])) {
            fractionDigits++;
            if (!seenNonZero && text[i] != '0') {
                scan.leadPower = -fractionDigits;
            }
            takeDigit(text[i]);
            i++;
        }
    }
    if (digits == 0) {
        return scan;
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negative = text[j] == '-';
            j++;
        }
        if (j < text.size() && IsDecimalDigit(text[j])) {
            scan.exponentMark = i;
            while (j < text.size() && IsDecimalDigit(text[j])) {
                if (exponent < 1000000000) {
                    exponent = exponent * 10 + (text[j] - '0');
                }
                j++;
            }
            i = j;
            if (negative) {
                exponent = -exponent;
            }
        }
    }
    scan.length = i;
    scan.leadPower += exponent;
    scan.scale = exponent - fractionDigits;
    return scan;
}

// The decimal reading: the longest decimal prefix after white space and a sign,
// correctly rounded.
double ConvertDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\v' || text[i] == '\f' || text[i] == '\r')) {
        i++;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    const std::string_view body = text.substr(i);
    const DecimalScan scan = ScanDecimal(body);
    if (scan.length == 0) {
        return 0.0;
    }
    double value = 0.0;
    // Exact fast path: at most 15 digits are an exact double, and so is 10^k up to 10^22,
    // so one multiplication or division rounds once, correctly (every mesh number is here).
    if (scan.significantDigits <= 15 && scan.scale >= -22 && scan.scale <= 22) {
        const double digits = static_cast<double>(scan.mantissa);
        value = scan.scale >= 0 ? digits * NUMBER_POWERS_OF_TEN[scan.scale]
                                : digits / NUMBER_POWERS_OF_TEN[-scan.scale];
        return negative ? -value : value;
    }
    bool inRange = false;
    if (scan.exponentMark != std::string_view::npos &&
        (body[scan.exponentMark] == 'd' || body[scan.exponentMark] == 'D')) {
        // A "d" exponent reads as "e": only the copy is changed.
        std::string copy(body.substr(0, scan.length));
        copy[scan.exponentMark] = 'e';
        inRange = ReadDecimalText(copy, value);
    } else {
        inRange = ReadDecimalText(body.substr(0, scan.length), value);
    }
    if (!inRange) {
        // The reading leaves the value alone here; the rounded value is infinity or zero.
        value = scan.leadPower > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

} // namespace

double ConvertNumber(std::string_view text) {
    // The plain form that exporters write, taken first for speed; same result.
    double plain = 0.0;
    if (!text.empty() && ConvertPlainDecimalPrefix(text, plain) == text.size()) {
        return plain;
    }
    // Only the space character counts as a leading blank here; tabs are left to the
    // decimal reading.
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        start++;
    }
    const std::string_view rest = text.substr(start);
    if (rest.empty()) {
        return 0.0;
    }
    if (rest.size() >= 2 && rest[0] == '&') {
        switch (rest[1]) {
        case 'H':
        case 'h':
            return ConvertBasedInteger(rest.substr(2), 16);
        case 'O':
        case 'o':
            return ConvertBasedInteger(rest.substr(2), 8);
        case 'B':
        case 'b':
            return ConvertBasedInteger(rest.substr(2), 2);
        default:
            return ConvertBasedInteger(rest.substr(1), 8);
        }
    }
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        return 0.0;
    }
    return ConvertDecimal(rest);
}
