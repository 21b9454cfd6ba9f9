// Fields of any length: a field's short sketch converts exactly as the whole field does.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/bit_cast.h"
#include "formats/number.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; i++) {
        out += piece;
    }
    return out;
}

std::string Sketched(std::string_view text) {
    NumberSketch sketch{};
    StartNumberSketch(sketch);
    for (const char c : text) {
        FeedNumberSketch(sketch, c);
    }
    std::string out;
    FinishNumberSketch(sketch, out);
    EXPECT_EQ(sketch.used, NumberTextLength(text)) << text.substr(0, 40);
    EXPECT_LT(out.size(), 1300u);
    return out;
}

// 2^-1075, half the smallest double: it rounds to 0 (even), anything above it does not.
const char* const HALF_SMALLEST =
#include "tests/unit/fixtures/half_smallest_double.inc"
    ;

TEST(NumberSketch, LongFieldsConvertAsTheWholeField) {
    const std::string million(1000000, '0');
    const std::string halfAfterOne = "1.00000000000000011102230246251565404236316680908203125";
    const std::string cases[] = {
        "1" + million,                                          // infinite
        "-1" + million + ".5",                                  // minus infinite
        "0." + million + "1",                                   // below the smallest double: 0
        million + "1.5",                                        // leading zeros
        "-" + million,                                          // minus zero
        "." + million,                                          // zero
        halfAfterOne + million,                                 // a tie: to even, 1
        halfAfterOne + million + "1",                           // just above the tie: up
        halfAfterOne.substr(0, 30) + Repeat("9", 3000) + "e-0", // digits past those kept
        std::string(HALF_SMALLEST) + million,                   // a tie at the bottom: 0
        std::string(HALF_SMALLEST) + million + "3",             // just above: the smallest double
        "1e" + million + "5",                                   // a long exponent: 1e5
        "1.5D-" + million + "1",                                // "d" exponent, long: 0.15
        "1e" + Repeat("9", 30),                                 // saturated exponent
        "0." + million + "1e1000005",  // point and exponent offset each other
        Repeat(" ", 1000000) + "2.5",  // leading blanks
        Repeat("\t", 100000) + "-7",   // leading white space of the decimal
        "1.5" + Repeat("x", 1000000),  // a long tail that is ignored
        "12e+" + Repeat("x", 1000),    // an exponent without digits
        "&H" + million + "FF",         // 255
        "&H" + Repeat("F", 400),       // infinite
        "&O" + Repeat("7", 340),       // 1020 bits: finite
        "&B" + Repeat("1", 1100),      // infinite
        "&" + Repeat("1", 5000) + "9", // octal after "&"
        "&Z" + million,                // no digits
        "0x" + million,                // "0x" reads as 0
        Repeat(" ", 1000) + "&",       // "&" alone
        "0",
        "",
        "+.e5",
    };
    for (const std::string& text : cases) {
        const double whole = ConvertNumber(text);
        const double sketched = ConvertNumber(Sketched(text));
        EXPECT_EQ(BitCast<std::uint64_t>(sketched), BitCast<std::uint64_t>(whole))
            << text.substr(0, 60) << " (" << text.size() << " bytes): " << sketched << " vs "
            << whole;
    }
}

TEST(NumberSketch, ShortTextsOfTheGrammarsLettersConvertAlike) {
    const std::string letters = " +-.0123456789eEdDxX&HhOoBbF\t\rq";
    std::mt19937 random(20261224);
    for (int n = 0; n < 200000; n++) {
        std::string text(random() % 12, ' ');
        for (char& c : text) {
            c = letters[random() % letters.size()];
        }
        const double whole = ConvertNumber(text);
        const double sketched = ConvertNumber(Sketched(text));
        ASSERT_EQ(BitCast<std::uint64_t>(sketched), BitCast<std::uint64_t>(whole))
            << '"' << text << '"';
    }
}

} // namespace
