// ConvertNumber: every form a mesh file may use, compared bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "formats/bit_cast.h"
#include "formats/number.h"

namespace {

// Runs tables of texts through ConvertNumber and compares each result with the expected double by
// its 64 bits. Each test builds a list of text and value pairs and hands it to ExpectSameBits,
// which on a mismatch shows the text as Printable rewrites it. The tables go from decimal forms
// and leading white space to the & prefixes, then to rounding, overflow and underflow. The tests
// share no changing state, so their order does not matter.
struct NumberCase {
    std::string text;
    double expected;
};

std::string Printable(const std::string& text) {
    std::string out;
    // Read as unsigned, bytes from 0x80 up land above 126 and print as two hex digits; a negative
    // char would widen to a run of f's. A tab becomes \x09.
    for (unsigned char c : text) {
        if (c < 32 || c > 126) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void ExpectSameBits(const std::vector<NumberCase>& cases) {
    for (const NumberCase& c : cases) {
        const double got = ConvertNumber(c.text);
        // An ordinary comparison would take -0.0 for 0.0; the bits tell them apart, which "-0" and
        // "-1e-400" rely on.
        EXPECT_EQ(BitCast<std::uint64_t>(got), BitCast<std::uint64_t>(c.expected))
            << "text \"" << Printable(c.text) << "\" gave " << got << ", expected " << c.expected;
    }
}

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(ConvertNumber, DecimalForms) {
    // Reading keeps the longest valid start and ignores the rest: "1.2.3" gives 1.2, and "1e+"
    // gives 1 because an exponent without digits does not count.
    ExpectSameBits({
        {"", 0.0},       {"   ", 0.0},       {" 1.5", 1.5},       {"-2e1", -20.0}, {"1.5d1", 15.0},
        {"1.5D1", 15.0}, {"1.5E-1", 0.15},   {".5", 0.5},         {"5.", 5.0},     {"-.5", -0.5},
        {"+3", 3.0},     {"-0", -0.0},       {"1.2.3", 1.2},      {"1e", 1.0},     {"1e+", 1.0},
        {"1d-", 1.0},    {"1e5x", 100000.0}, {"2.5e-3;", 0.0025}, {"1,5", 1.0},    {".", 0.0},
        {"-", 0.0},      {"- 1", 0.0},       {"abc", 0.0},        {"inf", 0.0},    {"nan", 0.0},
        {"e5", 0.0},     {"0.1", 0.1},
    });
}

TEST(ConvertNumber, OnlySpacesLeadTheOtherForms) {
    // The first step skips spaces only; other white space is left to the decimal reading.
    ExpectSameBits({
        {"\t7", 7.0},
        {" \t\n\v\f\r 7", 7.0},
        {" &H10", 16.0},
        {"\t&H10", 0.0},
        {" 0x10", 0.0},
        {"\t0x10", 0.0},
        {"\x01"
         "7",
         0.0},
    });
}

TEST(ConvertNumber, OtherBasesAndHexPrefix) {
    // Digits end at the first one the base lacks: "&o178" is 1 * 8 + 7 = 15. A bare & reads octal,
    // so "&17" is 15 too.
    ExpectSameBits({
        {"&H10", 16.0},  {"&h1f", 31.0},
        {"&HfF", 255.0}, {"&H1g", 1.0},
        {"&O17", 15.0},  {"&o178", 15.0},
        {"&B101", 5.0},  {"&b1012", 5.0},
        {"&17", 15.0},   {"&-1", 0.0},
        {"&8", 0.0},     {"&H", 0.0},
        {"&Hg", 0.0},    {"&", 0.0},
        {"&H-1", 0.0},   {"&H0000000000000000000000000000000000000001", 1.0},
        {"0x10", 0.0},   {"0X10", 0.0},
        {"0x", 0.0},     {"00x5", 0.0},
        {"-0x10", -0.0},
    });
}

TEST(ConvertNumber, CorrectlyRounded) {
    // The gap above 1 is 2^-52. The tie below adds exactly half of it, 2^-53, and one more decimal
    // digit tips the result up to this value.
    const double onePlusUlp = 1.0 + std::ldexp(1.0, -52);
    ExpectSameBits({
        // 2^53 + 1 lies halfway: ties go to the even neighbour.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        // Exactly halfway between 1 and the next double, and just above it.
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.000000000000000111022302462515654042363166809082031251", onePlusUlp},
        {"0." + std::string(300, '0') + "1", 1e-301},
        {"1" + std::string(400, '0') + "e-400", 1.0},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e400", INF},
        {"-1e400", -INF},
        {"1" + std::string(400, '0'), INF},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"1e99999999999999999999999", INF},
        {"1e-99999999999999999999999", 0.0},
        {"0e999999999", 0.0},
        // 2^64 - 1 in hex, octal and binary rounds up to 2^64.
        {"&HFFFFFFFFFFFFFFFF", 18446744073709551616.0},
        {"&O1777777777777777777777", 18446744073709551616.0},
        {"&B" + std::string(64, '1'), 18446744073709551616.0},
        // 2^53 + 1 in binary: a tie, to even.
        {"&B1" + std::string(52, '0') + "1", 9007199254740992.0},
        {"&B1" + std::string(51, '0') + "11", 9007199254740996.0},
        {"&H" + std::string(300, 'F'), INF},
    });
}

} // namespace
