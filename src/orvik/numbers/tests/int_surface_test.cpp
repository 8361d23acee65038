// The int surface against CPython 3.11 (data/int_surface.txt, from int_surface.py): the edges of
// the integer forms and their operators, int() with a base (a table and 4,000 random texts), the
// int methods and attributes over edge and random operands, and three-argument pow. Each golden
// is a program that collects many answers in a list; a mismatch names the first answer that
// differs.
#include <gtest/gtest.h>

#include <string>

#include "orvik/operators/tests/operator_programs.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace int_surface_test {

// The text around the first difference of two answers.
std::string first_difference(const std::string& got, const std::string& expected) {
    size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    const size_t from = i < 120 ? 0 : i - 120;
    return "\n  got:      ..." + got.substr(from, 240) + "\n  expected: ..." + expected.substr(from, 240);
}

TEST(IntSurfaceTest, ProgramsGiveCPythonsAnswers) {
    const std::vector<std::string> lines = testing::data_lines("numbers/tests/data/int_surface.txt");
    ASSERT_GE(lines.size(), 20u);
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        const std::string source = testing::unescape_golden(std::string_view(line).substr(0, tab));
        const std::string expected = testing::unescape_golden(std::string_view(line).substr(tab + 1));
        const std::string got = testing::run_operator_program(source);
        if (got != expected) ADD_FAILURE() << source.substr(0, 400) << first_difference(got, expected);
    }
}

// The interpreter's own rules where CPython 3.11 answers otherwise (or has no answer yet).
TEST(IntSurfaceTest, OwnRulesWhereCPythonDiffers) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        // is_integer is newer than 3.11.
        {"r = [(7).is_integer(), (2**70).is_integer(), True.is_integer()]", "[True, True, True]"},
        {"r = (7).is_integer(1)", "!TypeError: int.is_integer() takes no arguments (1 given)"},
        // No modular inverse: a negative exponent with a modulus is refused, after a zero modulus.
        {"r = pow(2, -1, 5)", "!ValueError: pow() 2nd argument cannot be negative when 3rd argument specified"},
        {"r = pow(2, -1, 0)", "!ValueError: pow() 3rd argument cannot be 0"},
        {"r = pow(2**70, -3, 2**65)", "!ValueError: pow() 2nd argument cannot be negative when 3rd argument specified"},
        // An exponent of 64 bits or more is refused at once unless the base is 0, 1 or -1.
        {"r = 2 ** (2**64)", "!OverflowError: exponent too large"},
        {"r = [0 ** (2**64), 1 ** (2**64), (-1) ** (2**64 + 1)]", "[0, 1, -1]"},
        // The zero divisor is tested before a big dividend is converted to a float.
        {"r = (10**400) / 0.0", "!ZeroDivisionError: division by zero"},
        {"r = (10**400) // 0.0", "!ZeroDivisionError: division by zero"},
        // Bytes are trimmed of ASCII whitespace but the vertical tab; only ASCII digits count; a
        // value that fits 64 bits is not limited by its length.
        {"r = int(b'\\x0b1')", "!ValueError: invalid literal for int() with base 10: b'\\x0b1'"},
        {"r = int(b' \\t1\\r\\n')", "1"},
        {"r = int('\\u0664\\u0662')", "!ValueError: invalid literal for int() with base 10: '\u0664\u0662'"},
        {"r = [int('0' * 5000), int('0' * 4290 + '12345678901234567')]", "[0, 12345678901234567]"},
        // No byte holds -1 (3.11 answers b'').
        {"r = (-1).to_bytes(0, 'big', signed=True)", "!OverflowError: int too big to convert"},
        {"r = [(-1).to_bytes(1, 'big', signed=True), (0).to_bytes(0, 'big', signed=True)]", "[b'\\xff', b'']"},
        // bool keeps only some of int's methods.
        {"r = True.to_bytes(1, 'big')", "!AttributeError: 'bool' object has no attribute 'to_bytes'"},
        {"r = int('1' * 4301)", "!ValueError: Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits; use sys.set_int_max_str_digits() to increase the limit"},
    };
    for (const auto& c : cases) EXPECT_EQ(testing::run_operator_program(c.source), c.expected) << c.source;
}

}  // namespace int_surface_test
}  // namespace orvik
