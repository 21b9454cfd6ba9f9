// SplitField and its view form: the field in front of the separator, the line shortened
// after it, single-precision results, and integer rounding with ties to even.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/bit_cast.h"
#include "mesh/mesh_reader.h"

namespace {

struct FieldCase {
    std::string line;
    char separator;
    float value;
    std::string rest;
};

const std::vector<FieldCase>& FieldCases() {
    constexpr float INF = std::numeric_limits<float>::infinity();
    static const std::vector<FieldCase> cases = {
        {"1;2;3", ';', 1.0f, "2;3"},
        {"1;", ';', 1.0f, ""},
        {";5", ';', 0.0f, "5"},
        {";", ';', 0.0f, ""},
        {"", ';', 0.0f, ""},
        // No separator: the whole line converts and stays as it was.
        {"1 2 3", ';', 1.0f, "1 2 3"},
        {"1,5", ';', 1.0f, "1,5"},
        {"0,1,2;", ',', 0.0f, "1,2;"},
        {"2;0,1", ',', 2.0f, "1"},
        {"4,trailing text", ';', 4.0f, "4,trailing text"},
        {" 1.5;x", ';', 1.5f, "x"},
        {"&H10,&O17", ',', 16.0f, "&O17"},
        {"0.1;", ';', 0.1f, ""},
        {"1e39;", ';', INF, ""},
        {"-1e39;", ';', -INF, ""},
        {"3.4028235e38;", ';', std::numeric_limits<float>::max(), ""},
        // One above the float midpoint between 1 and 1 + 2^-23, by far less than a
        // double's step: the double is the midpoint itself, which rounds to even, to 1.
        {"1.00000005960464477539062500001;", ';', 1.0f, ""},
        {"1.0000000596046448;", ';', 1.0f, ""},
        {"1.0000000596046449;", ';', 1.00000011920928955078125f, ""},
        {"a\rb;c", ';', 0.0f, "c"},
    };
    return cases;
}

TEST(SplitField, TakesTheFieldAndShortensTheLine) {
    for (const FieldCase& c : FieldCases()) {
        std::string line = c.line;
        const float value = SplitField(line, c.separator);
        EXPECT_EQ(BitCast<std::uint32_t>(value), BitCast<std::uint32_t>(c.value))
            << "line \"" << c.line << "\" gave " << value;
        EXPECT_EQ(line, c.rest) << "line \"" << c.line << "\"";
    }
}

// The reader's hot path uses the view form; it must agree with SplitField field by field,
// also when fields are taken one after another from the same line.
TEST(SplitField, ViewFormGivesTheSameFieldsAndRest) {
    const std::string separators = ";,;;,,;";
    for (const FieldCase& c : FieldCases()) {
        std::string line = c.line;
        std::string_view view = c.line;
        for (char separator : separators) {
            const float fromString = SplitField(line, separator);
            const float fromView = SplitFieldView(view, separator);
            EXPECT_EQ(BitCast<std::uint32_t>(fromString), BitCast<std::uint32_t>(fromView))
                << "line \"" << c.line << "\"";
            EXPECT_EQ(line, std::string(view)) << "line \"" << c.line << "\"";
        }
    }
}

TEST(SplitField, RecordLinesInOrder) {
    std::string vertex = "1.5;-2;0.25;,";
    EXPECT_EQ(SplitField(vertex, ';'), 1.5f);
    EXPECT_EQ(SplitField(vertex, ';'), -2.0f);
    EXPECT_EQ(SplitField(vertex, ';'), 0.25f);
    EXPECT_EQ(vertex, ",");

    std::string triangle = "3;10,11,12;";
    EXPECT_EQ(SplitField(triangle, ';'), 3.0f);
    EXPECT_EQ(SplitField(triangle, ','), 10.0f);
    EXPECT_EQ(SplitField(triangle, ','), 11.0f);
    EXPECT_EQ(SplitField(triangle, ';'), 12.0f);
    EXPECT_EQ(triangle, "");
}

TEST(RoundToInt32, NearestWithTiesToEven) {
    struct RoundCase {
        float value;
        std::int32_t expected;
    };
    const RoundCase cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {2.5f, 2},
        {3.5f, 4},
        {-0.5f, 0},
        {0.5f, 0},
        {1.5f, 2},
        {-1.5f, -2},
        {-2.5f, -2},
        {0.49999997f, 0},
        {0.50000006f, 1},
        {-0.6f, -1},
        {65535.5f, 65536},
        {8388609.0f, 8388609},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
    };
    for (const RoundCase& c : cases) {
        std::int32_t rounded = 12345;
        EXPECT_TRUE(RoundToInt32(c.value, rounded)) << c.value;
        EXPECT_EQ(rounded, c.expected) << c.value;
    }
}

TEST(RoundToInt32, RefusesWhatHasNoInt32) {
    const float cases[] = {
        2147483648.0f,
        -2147483904.0f,
        1e10f,
        -1e10f,
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::max(),
    };
    for (float value : cases) {
        std::int32_t rounded = 12345;
        EXPECT_FALSE(RoundToInt32(value, rounded)) << value;
        EXPECT_EQ(rounded, 12345) << value;
    }
}

} // namespace
