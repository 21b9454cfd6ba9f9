// Text to number conversion for the mesh files, exact and independent of the locale.
#include "formats/number.h"

#include <cstdint>
#include <limits>
#include <string>

#include "formats/float_text.h"
#include "formats/number_scan.h"

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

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

namespace {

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

namespace {

// Where a sketch stands in the grammar of ConvertNumber.
enum SketchState : std::uint8_t {
    SKETCH_LEAD,     // blanks in front
    SKETCH_AMP,      // "&": the base comes next
    SKETCH_BASED,    // digits of a "&" integer
    SKETCH_ZERO,     // a first "0": "0x" or a decimal
    SKETCH_HEX_ZERO, // "0x": the value is 0
    SKETCH_SPACE,    // white space of a decimal
    SKETCH_SIGN,     // after the sign
    SKETCH_INTEGER,  // digits before the point
    SKETCH_FRACTION, // digits after the point
    SKETCH_MARK,     // the exponent letter
    SKETCH_EXPONENT_SIGN,
    SKETCH_EXPONENT,
    SKETCH_DONE, // the rest is ignored
};

// Significant digits kept of a decimal: every double, and every midpoint between two,
// has fewer than 800; past them only a non-zero digit's presence changes the rounding.
constexpr std::size_t SKETCH_DECIMAL_DIGITS = 1100;
// An integer of more significant digits than these is infinite as a double.
std::size_t SketchBasedDigits(int base) {
    return base == 16 ? 300 : base == 8 ? 400 : 1200;
}

void SketchDigit(NumberSketch& s, char c, bool fraction) {
    const std::size_t cap = s.base == 10 ? SKETCH_DECIMAL_DIGITS : SketchBasedDigits(s.base);
    s.digitCount++;
    s.used = s.fed + 1;
    if (!fraction && s.seenNonZero) {
        s.leadPower++;
    }
    if (c != '0' && !s.seenNonZero) {
        s.seenNonZero = true;
        // The first non-zero digit: its power counts from the point.
        s.leadPower = fraction ? -s.leadPower - 1 : 0;
    } else if (fraction && !s.seenNonZero) {
        s.leadPower++; // zeros after the point, counted until the first non-zero one
    }
    if (!s.seenNonZero) {
        return;
    }
    if (s.digits.size() < cap) {
        s.digits.push_back(c);
    } else if (c != '0') {
        s.sticky = true;
    }
}

bool IsSketchSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void FeedDecimal(NumberSketch& s, char c) {
    const bool digit = IsDecimalDigit(c);
    switch (s.state) {
    case SKETCH_SPACE:
        if (IsSketchSpace(c)) {
            return;
        }
        if (c == '+' || c == '-') {
            s.negative = c == '-';
            s.state = SKETCH_SIGN;
            return;
        }
        [[fallthrough]];
    case SKETCH_SIGN:
        if (digit) {
            s.state = SKETCH_INTEGER;
            SketchDigit(s, c, false);
        } else if (c == '.') {
            s.state = SKETCH_FRACTION;
        } else {
            s.state = SKETCH_DONE;
        }
        return;
    case SKETCH_INTEGER:
    case SKETCH_FRACTION:
        if (digit) {
            SketchDigit(s, c, s.state == SKETCH_FRACTION);
        } else if (c == '.' && s.state == SKETCH_INTEGER) {
            s.state = SKETCH_FRACTION;
            if (s.digitCount > 0) {
                s.used = s.fed + 1;
            }
        } else if (s.digitCount > 0 && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
            s.state = SKETCH_MARK;
        } else {
            s.state = SKETCH_DONE;
        }
        return;
    case SKETCH_MARK:
        if (c == '+' || c == '-') {
            s.exponentNegative = c == '-';
            s.state = SKETCH_EXPONENT_SIGN;
            return;
        }
        [[fallthrough]];
    case SKETCH_EXPONENT_SIGN:
    case SKETCH_EXPONENT:
        if (digit) {
            s.state = SKETCH_EXPONENT;
            // Saturated as the decimal reading saturates it.
            if (s.exponent < 1000000000) {
                s.exponent = s.exponent * 10 + (c - '0');
            }
            s.used = s.fed + 1;
        } else {
            s.state = SKETCH_DONE;
        }
        return;
    default:
        return;
    }
}

} // namespace

void StartNumberSketch(NumberSketch& sketch) {
    sketch.state = SKETCH_LEAD;
    sketch.base = 10;
    sketch.negative = sketch.sticky = sketch.seenNonZero = sketch.exponentNegative = false;
    sketch.leadPower = sketch.digitCount = sketch.exponent = 0;
    sketch.used = sketch.fed = 0;
    sketch.digits.clear();
}

bool NumberSketchDone(const NumberSketch& sketch) {
    return sketch.state == SKETCH_DONE || sketch.state == SKETCH_HEX_ZERO;
}

void FeedNumberSketch(NumberSketch& s, char c) {
    switch (s.state) {
    case SKETCH_DONE:
    case SKETCH_HEX_ZERO:
        break;
    case SKETCH_LEAD:
        if (c == ' ') {
            break;
        }
        if (c == '&') {
            s.state = SKETCH_AMP;
        } else if (c == '0') {
            s.state = SKETCH_ZERO;
            s.used = s.fed + 1;
        } else {
            s.state = SKETCH_SPACE;
            FeedDecimal(s, c);
        }
        break;
    case SKETCH_AMP:
        s.state = SKETCH_BASED;
        s.base = (c == 'H' || c == 'h') ? 16 : (c == 'B' || c == 'b') ? 2 : 8;
        if (c == 'H' || c == 'h' || c == 'O' || c == 'o' || c == 'B' || c == 'b') {
            break;
        }
        [[fallthrough]];
    case SKETCH_BASED:
        if (DigitValue(c, s.base) >= 0) {
            SketchDigit(s, c, false);
        } else {
            s.state = SKETCH_DONE;
        }
        break;
    case SKETCH_ZERO:
        if (c == 'x' || c == 'X') {
            s.state = SKETCH_HEX_ZERO;
            s.used = 0; // "0x" numbers are not read
            break;
        }
        // A decimal that begins with "0".
        s.state = SKETCH_INTEGER;
        s.fed--;
        SketchDigit(s, '0', false);
        s.fed++;
        FeedDecimal(s, c);
        break;
    default:
        FeedDecimal(s, c);
        break;
    }
    s.fed++;
}

std::size_t FeedNumberSketchSpaces(NumberSketch& s, const char* bytes, std::size_t count) {
    if (s.state != SKETCH_LEAD && s.state != SKETCH_SPACE) {
        return 0;
    }
    std::size_t n = 0;
    while (n < count && bytes[n] == ' ') {
        n++;
    }
    s.fed += n;
    return n;
}

void FinishNumberSketch(const NumberSketch& s, std::string& out) {
    if (s.state == SKETCH_HEX_ZERO) {
        out += "0x";
        return;
    }
    if (s.state == SKETCH_ZERO) {
        out += '0';
        return;
    }
    if (s.state == SKETCH_AMP || s.state == SKETCH_LEAD) {
        return; // "&" alone, or blanks: 0
    }
    if (s.base != 10) {
        out += s.base == 16 ? "&H" : s.base == 8 ? "&O" : "&B";
        out += s.digits.empty() && s.digitCount > 0 ? "0" : s.digits;
        return;
    }
    if (s.digitCount == 0) {
        return;
    }
    if (s.negative) {
        out += '-';
    }
    if (!s.seenNonZero) {
        out += '0';
        return;
    }
    out += s.digits[0];
    out += '.';
    out.append(s.digits, 1, std::string::npos);
    if (s.sticky) {
        out += '1';
    }
    // Far beyond the doubles' range either way the reading gives infinity or 0 alike.
    std::int64_t power = s.leadPower + (s.exponentNegative ? -s.exponent : s.exponent);
    power = power > 100000 ? 100000 : power < -100000 ? -100000 : power;
    out += 'e';
    out += std::to_string(power);
}
