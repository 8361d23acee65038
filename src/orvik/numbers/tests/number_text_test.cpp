// Number texts against CPython 3.11 (number_text_random.py): float() of random decimal texts,
// float.fromhex of random hexadecimal texts and round(x, n) of random floats, bit for bit; and
// the complex text grammar's refusals.
#include "orvik/numbers/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "orvik/builtins/builtins.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/numbers/number_methods.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik_types/names.h"

namespace orvik {
namespace {

std::string float_text(double x) {
    if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
    return float_hex_text(x);
}

class NumberTextTest : public testing::MachineTest {};

TEST_F(NumberTextTest, AgreesWithCPython) {
    int mismatches = 0, checked = 0;
    for (const std::string& line : testing::data_lines("numbers/tests/data/number_text_random.txt")) {
        std::istringstream words(line);
        std::string kind, text, expected;
        words >> kind >> text >> expected;
        std::string got;
        if (kind == "d") {
            std::optional<double> d = parse_float_text(text);
            got = d ? float_text(*d) : "!ValueError";
        } else if (kind == "h") {
            std::expected<double, HexFloatError> d = parse_hex_float(text);
            got = d ? float_text(*d) : d.error() == HexFloatError::TooLarge ? "!OverflowError" : "!ValueError";
        } else {
            const std::string n_text = expected;
            words >> expected;
            const Value x = Value::floating(std::strtod(text.c_str(), nullptr));
            std::expected<Value, RunError> r =
                builtin_round(*vm_, ArgValues::two(x, Value::integer(std::stoll(n_text))));
            if (r) {
                got = r->is_float() ? float_text(r->as_float()) : "not a float";
                heap_.release(*r);
            } else {
                got = "!" + std::string(types::exc_type_name(r.error().exc_type()));
            }
        }
        ++checked;
        if (got == expected) continue;
        if (++mismatches <= 30) ADD_FAILURE() << line << "\n  got " << got;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 60000);
}

// The complex grammar: which texts are refused and why.
TEST(ComplexText, RefusesOutsideTheGrammar) {
    struct Case {
        const char* text;
        std::optional<ComplexParts> value;
        ComplexTextError error = ComplexTextError::Malformed;
    };
    const Case cases[] = {
        {"1+2j", ComplexParts{1, 2}},
        {" ( -1.5e3-J ) ", ComplexParts{-1500, -1}},
        {"\u3000 3j\u2029", ComplexParts{0, 3}},
        {"1_0.0_1j", ComplexParts{0, 10.01}},
        {"1+", std::nullopt},
        {"1+2", std::nullopt},
        {"()", std::nullopt},
        {"(1", std::nullopt},
        {"1)", std::nullopt},
        {"1 j", std::nullopt},
        {"1 +2j", std::nullopt},
        {"jj", std::nullopt},
        {"infinityj", ComplexParts{0, INFINITY}},
        {"-", std::nullopt},
        {"1_j", std::nullopt, ComplexTextError::MisplacedUnderscore},
        {"(_1)", std::nullopt, ComplexTextError::MisplacedUnderscore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::expected<ComplexParts, ComplexTextError> z = parse_complex_text(c.text);
        if (c.value) {
            ASSERT_TRUE(z);
            EXPECT_EQ(z->real, c.value->real);
            EXPECT_EQ(z->imag, c.value->imag);
        } else {
            ASSERT_FALSE(z);
            EXPECT_EQ(z.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace orvik
