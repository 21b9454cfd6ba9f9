// Text to number conversion for the mesh files: leading blanks, &H/&O/&B integers,
// "0x" as 0, d/D exponents, the longest decimal prefix correctly rounded, '.' always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/bit_cast.h"

double ConvertNumber(std::string_view text);

// Every power of ten up to 10^22 is exact in double.
inline constexpr double NUMBER_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain form alone at the start of text: an optional "-", then at most 15 digits
// with at most one ".". Returns its length (0 when text does not start with that form)
// and stores its value, which is what ConvertNumber gives for exactly that text.
// Inline, because the mesh reader's inner loop calls it for every field.
inline std::size_t ConvertPlainDecimalPrefix(std::string_view text, double& value) {
    const char* const start = text.data();
    const char* const end = start + text.size();
    const char* p = start;
    // The sign is taken without a branch: in mesh files it is a coin toss.
    const bool negative = p < end && *p == '-';
    p += negative;
    std::uint64_t mantissa = 0;
    int digits = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
        if (++digits > 15) {
            return 0;
        }
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        p++;
    }
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        p++;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
            if (++digits > 15) {
                return 0;
            }
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            fractionDigits++;
            p++;
        }
    }
    if (digits == 0) {
        return 0;
    }
    // At most 15 digits are an exact double, and so is 10^k up to 10^22: the one
    // division rounds once, correctly, as the full reading would.
    double result = static_cast<double>(mantissa);
    if (fractionDigits > 0) {
        result /= NUMBER_POWERS_OF_TEN[fractionDigits];
    }
    value = BitCast<double>(BitCast<std::uint64_t>(result) |
                            (static_cast<std::uint64_t>(negative) << 63));
    return static_cast<std::size_t>(p - start);
}

// How much of text ConvertNumber reads (its leading blanks included): 0 when it reads no
// number there. Text after that length changes nothing.
std::size_t NumberTextLength(std::string_view text);

// A field's text taken byte by byte and kept as a short text that ConvertNumber reads
// as exactly the same value, however long the field is: leading zeros and blanks are
// dropped, beyond 1100 significant digits only whether another non-zero digit follows
// counts, and the point and exponent become one exponent.
struct NumberSketch {
    std::uint8_t state;
    std::uint8_t base; // 2, 8, 16 for "&" integers; 10 for decimals
    bool negative;
    bool sticky; // a non-zero digit beyond those kept
    bool seenNonZero;
    bool exponentNegative;
    std::int64_t leadPower;  // of the first non-zero digit, before the exponent
    std::int64_t digitCount; // mantissa digits, leading zeros included
    std::int64_t exponent;   // saturated as the decimal reading saturates it
    std::uint64_t used;      // bytes that ConvertNumber reads
    std::uint64_t fed;       // bytes fed so far
    std::string digits;      // significant digits kept (at most 1100)
};

void StartNumberSketch(NumberSketch& sketch);
// True once further bytes can change nothing.
bool NumberSketchDone(const NumberSketch& sketch);
void FeedNumberSketch(NumberSketch& sketch, char c);
// Feeds the spaces at the front of bytes (at most count) at once where they change nothing
// but the count fed, as in front of a number; returns how many it fed, 0 elsewhere.
std::size_t FeedNumberSketchSpaces(NumberSketch& sketch, const char* bytes, std::size_t count);
// Appends the short text to out.
void FinishNumberSketch(const NumberSketch& sketch, std::string& out);
