// The operator entries that builtins call: divmod(), abs(), pow() with a modulus, and the argument
// conversions of module functions. Expected texts are CPython 3.11's (3.12's wording of the zero
// division).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/operators/tests/operator_programs.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/datetime.h"

namespace orvik {
namespace {

class OperatorEntriesTest : public testing::CallFixture {
protected:
    Value big(const char* decimal) { return from_bigint(types::BigInt::from_decimal(decimal), heap); }
    Value complex(double re, double im) { return heap.allocate_value(Complex{re, im}); }

    std::string show(OperatorResult r) {
        if (!r) return fmt::format("!{}: {}", types::exc_type_name(r.error().exc_type()), r.error().message().value_or(""));
        std::string text = testing::value_repr(*r, heap, interns);
        heap.release(*r);
        return text;
    }
    std::string run(Value a, Value b, OperatorResult (*f)(VM&, Value, Value)) {
        std::string text = show(f(*vm, a, b));
        heap.release(a);
        heap.release(b);
        return text;
    }
};

TEST_F(OperatorEntriesTest, Divmod) {
    EXPECT_EQ(run(Value::integer(7), Value::integer(-2), py_divmod), "(-4, -1)");
    EXPECT_EQ(run(Value::integer(-7), Value::integer(2), py_divmod), "(-4, 1)");
    EXPECT_EQ(run(Value::integer(INT64_MIN), Value::integer(-1), py_divmod), "(9223372036854775808, 0)");
    EXPECT_EQ(run(Value::floating(-7.5), Value::integer(2), py_divmod), "(-4.0, 0.5)");
    EXPECT_EQ(run(Value::integer(7), Value::floating(-0.0), py_divmod), "!ZeroDivisionError: division by zero");
    EXPECT_EQ(run(big("100000000000000000000"), Value::integer(7), py_divmod), "(14285714285714285714, 2)");
    EXPECT_EQ(run(Value::boolean(true), Value::boolean(true), py_divmod), "(1, 0)");
    EXPECT_EQ(run(Value::integer(1), Value::integer(0), py_divmod), "!ZeroDivisionError: division by zero");
    EXPECT_EQ(run(complex(1, 1), Value::integer(1), py_divmod),
              "!TypeError: unsupported operand type(s) for divmod(): 'complex' and 'int'");
    EXPECT_EQ(run(str_value_from_slice("ab", heap), Value::integer(1), py_divmod),
              "!TypeError: unsupported operand type(s) for divmod(): 'str' and 'int'");
}

TEST_F(OperatorEntriesTest, Abs) {
    const auto abs_of = [&](Value v) {
        std::string text = show(py_abs(*vm, v));
        heap.release(v);
        return text;
    };
    EXPECT_EQ(abs_of(Value::integer(INT64_MIN)), "9223372036854775808");
    EXPECT_EQ(abs_of(Value::integer(-5)), "5");
    EXPECT_EQ(abs_of(Value::boolean(true)), "1");
    EXPECT_EQ(abs_of(Value::floating(-0.0)), "0.0");
    EXPECT_EQ(abs_of(big("-100000000000000000000")), "100000000000000000000");
    EXPECT_EQ(abs_of(big("100000000000000000000")), "100000000000000000000");
    EXPECT_EQ(abs_of(complex(3, -4)), "5.0");
    EXPECT_EQ(abs_of(complex(1e308, 1e308)), "1.4142135623730951e+308");
    EXPECT_EQ(abs_of(complex(1.5e308, 1.5e308)), "!OverflowError: absolute value too large");
    EXPECT_EQ(abs_of(complex(INFINITY, NAN)), "inf");
    EXPECT_EQ(abs_of(str_value_from_slice("ab", heap)), "!TypeError: bad operand type for abs(): 'str'");
}

TEST_F(OperatorEntriesTest, PowWithAModulus) {
    const auto pow3 = [&](Value a, Value b, Value m) {
        std::string text = show(py_pow(*vm, a, b, m));
        heap.release(a);
        heap.release(b);
        heap.release(m);
        return text;
    };
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(10), Value::integer(1000)), "24");
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(10), Value::integer(-1000)), "-976");
    EXPECT_EQ(pow3(Value::integer(-2), Value::integer(3), Value::integer(5)), "2");
    // No modular inverse is attempted.
    EXPECT_EQ(pow3(Value::integer(3), Value::integer(-1), Value::integer(7)),
              "!ValueError: pow() 2nd argument cannot be negative when 3rd argument specified");
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(-1), Value::integer(0)), "!ValueError: pow() 3rd argument cannot be 0");
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(3), Value::integer(0)), "!ValueError: pow() 3rd argument cannot be 0");
    EXPECT_EQ(pow3(Value::integer(5), Value::integer(3), Value::integer(1)), "0");
    EXPECT_EQ(pow3(big("123456789012345678901234567890"), big("98765432109876543210"), big("1000000000000000000007")),
              "414005923429299812622");
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(3), Value::none()), "8");
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(3), Value::floating(1.0)),
              "!TypeError: pow() 3rd argument not allowed unless all arguments are integers");
    EXPECT_EQ(pow3(Value::floating(2.0), Value::integer(3), Value::integer(5)),
              "!TypeError: pow() 3rd argument not allowed unless all arguments are integers");
    EXPECT_EQ(pow3(Value::integer(2), Value::integer(3), complex(1, 0)), "!ValueError: complex modulo");
    EXPECT_EQ(pow3(str_value_from_slice("a", heap), Value::integer(2), Value::integer(3)),
              "!TypeError: unsupported operand type(s) for ** or pow(): 'str', 'int', 'int'");
}

TEST_F(OperatorEntriesTest, ArgumentConversions) {
    EXPECT_EQ(u64_argument(*vm, Value::integer(5)).value(), 5u);
    EXPECT_EQ(u64_argument(*vm, Value::boolean(true)).value(), 1u);
    const Value max = big("18446744073709551615");
    EXPECT_EQ(u64_argument(*vm, max).value(), UINT64_MAX);
    heap.release(max);
    const auto failure = [&](Value v) {
        auto r = u64_argument(*vm, v);
        heap.release(v);
        return r ? std::string("no error") : r.error().message().value_or("");
    };
    EXPECT_EQ(failure(Value::integer(-1)), "can't convert negative int to unsigned");
    EXPECT_EQ(failure(big("18446744073709551616")), "int too big to convert");
    EXPECT_EQ(failure(Value::floating(1.0)), "'float' object cannot be interpreted as an integer");
    EXPECT_TRUE(bool_argument(*vm, str_value_from_slice("a text long enough for the heap", heap)).value());
    EXPECT_FALSE(bool_argument(*vm, Value::floating(0.0)).value());
}

TEST_F(OperatorEntriesTest, TimedeltaArms) {
    const auto td = [&](int64_t days, int32_t seconds, int32_t micros) {
        return heap.allocate_value(TimeDelta{days, seconds, micros});
    };
    const auto fields = [&](OperatorResult r) -> std::string {
        if (!r) return fmt::format("!{}: {}", types::exc_type_name(r.error().exc_type()), r.error().message().value_or(""));
        const TimeDelta t = r->entry()->data<TimeDelta>();
        heap.release(*r);
        return fmt::format("{} {} {}", t.days, t.seconds, t.microseconds);
    };
    const auto binary = [&](BinaryOp op, Value a, Value b) {
        std::string text = fields(binary_op_reflected(*vm, op, a, b));
        heap.release(a);
        heap.release(b);
        return text;
    };
    // timedelta(days=1) * True, 3 * timedelta(seconds=50000), timedelta(0, 0, 1) - timedelta(1).
    EXPECT_EQ(binary(BinaryOp::Mul, td(1, 0, 0), Value::boolean(true)), "1 0 0");
    EXPECT_EQ(binary(BinaryOp::Mul, Value::integer(3), td(0, 50000, 0)), "1 63600 0");
    EXPECT_EQ(binary(BinaryOp::Sub, td(0, 0, 1), td(1, 0, 0)), "-1 0 1");
    EXPECT_EQ(binary(BinaryOp::Add, td(0, 86399, 999999), td(0, 0, 1)), "1 0 0");
    EXPECT_EQ(binary(BinaryOp::Mul, td(1, 0, 0), Value::integer(int64_t{1} << 62)),
              "!OverflowError: days=4611686018427387904; must have magnitude <= 999999999");
    EXPECT_EQ(binary(BinaryOp::Mul, td(999999999, 0, 0), Value::integer(INT64_MAX)),
              "!OverflowError: timedelta multiplication overflow");
    const Value one = td(1, 0, 0);
    auto by_float = binary_op_reflected(*vm, BinaryOp::Mul, one, Value::floating(1.5));
    EXPECT_FALSE(by_float.has_value());
    heap.release(one);
    const Value small = td(0, 0, 1);
    EXPECT_EQ(fields(unary_op(*vm, UnaryOp::Neg, small)), "-1 86399 999999");
    heap.release(small);
}

}  // namespace
}  // namespace orvik
