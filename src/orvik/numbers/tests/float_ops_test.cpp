#include "orvik/numbers/float_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace float_ops_test {

using Member = FloatOpResult (*)(double, Value, Heap&, const Interns&);

const std::map<std::string, Member> kMembers = {
    {"sub", float_sub},           {"rsub", float_rsub},         {"mod", float_mod},
    {"rmod", float_rmod},         {"truediv", float_truediv},   {"rtruediv", float_rtruediv},
    {"floordiv", float_floordiv}, {"rfloordiv", float_rfloordiv}, {"divmod", float_divmod},
    {"rdivmod", float_rdivmod},   {"pow", float_pow},
};

double parse_float(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

bool same_float(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;  // bit-equal: the sign of zero counts
}

// Checks every line of the CPython table: values bit-equal, exception types equal, messages as
// this interpreter words them.
TEST(FloatOpsTest, AgreeWithCPython) {
    Heap heap;
    Interns interns;
    int checked = 0;
    bool heap_form = false;
    for (const std::string& line : testing::data_lines("numbers/tests/data/float_ops.txt")) {
        std::istringstream words(line);
        std::string op, x_text, kind, other_text, result_kind;
        words >> op >> x_text >> kind >> other_text >> result_kind;
        SCOPED_TRACE(line);
        const double x = parse_float(x_text);
        Value other;
        bool big_overflows = false;
        if (kind == "b") {
            other = Value::boolean(other_text == "1");
        } else if (kind == "i") {
            other = Value::integer(std::stoll(other_text));
        } else if (kind == "f") {
            other = Value::floating(parse_float(other_text));
        } else {
            types::BigInt big = types::BigInt::from_decimal(other_text.c_str());
            big_overflows = !bigint_to_f64(big).has_value();
            heap_form = !heap_form;  // alternate between the interned and the heap big integer
            if (heap_form)
                other = heap.allocate_value(LongInt{std::move(big)});
            else
                other = Value::intern_long_int(interns.add_long_int(std::move(big), 0));
        }
        FloatOpResult r = kMembers.at(op)(x, other, heap, interns);
        if (result_kind == "e") {
            std::string type;
            words >> type;
            ASSERT_FALSE(r.has_value());
            const SimpleException& e = r.error();
            EXPECT_EQ(types::exc_type_name(e.exc_type), type);
            std::string message;
            if (big_overflows)
                message = "int too large to convert to float";
            else if (op != "pow")
                message = "division by zero";
            else if (type == "ZeroDivisionError")
                message = "zero to a negative power";
            else
                // Only a negative base with a fractional exponent takes the complex power.
                message = x < 0 && kind == "f" && parse_float(other_text) != std::trunc(parse_float(other_text))
                              ? "complex exponentiation"
                              : "(34, 'Numerical result out of range')";
            EXPECT_EQ(e.arg, message);
        } else {
            ASSERT_TRUE(r.has_value()) << *r.error().arg;
            ASSERT_TRUE(r->has_value());
            Value v = **r;
            if (result_kind == "f") {
                std::string f;
                words >> f;
                ASSERT_TRUE(v.is_float());
                EXPECT_TRUE(same_float(v.as_float(), parse_float(f))) << v.as_float();
            } else {
                std::string a, b;
                words >> a >> b;
                ASSERT_TRUE(v.is_ref());
                double got_a, got_b;
                if (result_kind == "t") {
                    const Tuple& t = v.entry()->data<Tuple>();
                    ASSERT_EQ(t.size(), 2u);
                    got_a = t.items()[0].as_float();
                    got_b = t.items()[1].as_float();
                } else {
                    const Complex& c = v.entry()->data<Complex>();
                    got_a = c.real;
                    got_b = c.imag;
                }
                EXPECT_TRUE(same_float(got_a, parse_float(a))) << got_a;
                EXPECT_TRUE(same_float(got_b, parse_float(b))) << got_b;
                heap.release(v);
            }
        }
        heap.release(other);
        ++checked;
    }
    EXPECT_EQ(checked, 5423);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(FloatOpsTest, OtherOperandsAreNotHandled) {
    Heap heap;
    Interns interns;
    Value str = heap.allocate_value(Str{"not a number at all, clearly", 0});
    const Value others[] = {Value::none(), Value::inline_string("12"), Value::intern_string(StringId(49)), str,
                            Value::intern_bytes(BytesId(0))};
    for (Value o : others) {
        for (const auto& [name, member] : kMembers) {
            SCOPED_TRACE(name);
            FloatOpResult r = member(1.5, o, heap, interns);
            ASSERT_TRUE(r.has_value());
            EXPECT_FALSE(r->has_value());
        }
    }
    heap.release(str);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(FloatOpsTest, BigIntegersRoundToNearestEven) {
    struct Case {
        const char* value;
        double expected;
    } cases[] = {
        {"9007199254740993", 9007199254740992.0},     // 2^53 + 1: a tie, down to even
        {"9007199254740995", 9007199254740996.0},     // 2^53 + 3: a tie, up to even
        {"18446744073709551617", 18446744073709551616.0},
        {"-36893488147419103233", -36893488147419103232.0},
        // 2^64 + 2^11 + 1: just above the tie, must round up
        {"18446744073709553665", 18446744073709555712.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(bigint_to_f64(types::BigInt::from_decimal(c.value)), c.expected);
    }
    // 2^1024 - 2^970 rounds to 2^1024, beyond the range; 2^1024 - 2^971 is the largest double.
    types::BigInt below;
    mpz_ui_pow_ui(below.raw(), 2, 1024);
    types::BigInt step;
    mpz_ui_pow_ui(step.raw(), 2, 970);
    mpz_sub(below.raw(), below.raw(), step.raw());
    EXPECT_FALSE(bigint_to_f64(below).has_value());
    mpz_sub(below.raw(), below.raw(), step.raw());
    EXPECT_EQ(bigint_to_f64(below), std::numeric_limits<double>::max());
}

TEST(FloatOpsTest, DivisorChecks) {
    EXPECT_FALSE(check_nonzero_divisor_bigint(1, 0.0, 0).has_value());
    EXPECT_TRUE(check_nonzero_divisor_bigint(0, 2.0, 0).has_value());
    EXPECT_FALSE(check_nonzero_divisor_bigint(0, 2.0, 1).has_value());
    EXPECT_TRUE(check_nonzero_divisor_bigint(-1, 0.0, 1).has_value());
    EXPECT_FALSE(check_nonzero_divisor_int(0, 1.0, 1).has_value());
    EXPECT_FALSE(check_nonzero_divisor_int(3, -0.0, 0).has_value());
    EXPECT_TRUE(check_nonzero_divisor_int(3, std::nan(""), 0).has_value());
    EXPECT_EQ(check_nonzero_divisor_int(0, 1.0, 1).error().arg, "division by zero");
}

}  // namespace float_ops_test
}  // namespace orvik
