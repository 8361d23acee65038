// float_text and the positional form of complex parts on the values where the forms switch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "yarl_python_literal/float.h"

namespace yarl::literal {
namespace {

TEST(FloatText, WritesPythonsRepr) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {0.1, "0.1"},
        {2.0, "2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5e-7, "1.5e-07"},
        {123.456, "123.456"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        // Beside an integer but not integral: the digits stay.
        {0.9999999999999999, "0.9999999999999999"},
        {-0.9999999999999999, "-0.9999999999999999"},
        {1.0000000000000002, "1.0000000000000002"},
        {9007199254740993.0, "9007199254740992.0"},
        {1234567890123456.8, "1234567890123456.8"},
    };
    for (const Case& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

TEST(PlainDecimal, NeverUsesAnExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"}, {-0.0, "-0"}, {1.0, "1"}, {-2.5, "-2.5"}, {1.5e-7, "0.00000015"},
        {1e20, "100000000000000000000"}, {123.25, "123.25"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_plain_decimal(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
}  // namespace yarl::literal
