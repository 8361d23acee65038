// The fixed-point kernels against _pydecimal's private functions of the same definitions
// (decimal_kernels.txt), format specifications against CPython 3.11 (decimal_format.txt), and
// the memory and time limits of the transcendental functions and the power.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/testing/test_data.h"

namespace orvik::decimal {
namespace decimal_math_test {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

BigInt big_of(const std::string& s) { return BigInt::from_decimal(s.c_str()); }

Decimal num(const std::string& s) { return parse_decimal_str(s).value; }

std::string text(const DecResult& r) { return r ? decimal_to_string(*r, false, true) : "resource error"; }

bool is_memory_error(const DecResult& r) { return !r && std::holds_alternative<ResourceError::Memory>(r.error().error); }

std::string show(const Checked<BigInt>& r) { return r ? r->to_decimal() : "resource error"; }
std::string show(const Checked<std::pair<BigInt, int64_t>>& r) {
    return r ? r->first.to_decimal() + " " + std::to_string(r->second) : "resource error";
}

TEST(DecimalMathTest, KernelsAgreeWithPydecimalsPrivateFunctions) {
    OpContext op{default_context(), nullptr, 0};
    int checked = 0;
    for (const std::string& line : testing::data_lines("modules/decimal/tests/data/decimal_kernels.txt")) {
        const std::vector<std::string> f = split(line, '|');
        ASSERT_EQ(f.size(), 3u) << line;
        const std::vector<std::string> a = split(f[1], ' ');
        const std::string& name = f[0];
        std::string got;
        if (name == "div_round_even") got = div_round_even(big_of(a[0]), big_of(a[1])).to_decimal();
        else if (name == "shift_round_even") got = shift_round_even(big_of(a[0]), std::stoull(a[1])).to_decimal();
        else if (name == "ln10_digits") got = show(ln10_digits(std::stoll(a[0]), op));
        else if (name == "fixed_ln") got = show(fixed_ln(big_of(a[0]), big_of(a[1]), op));
        else if (name == "fixed_exp") got = show(fixed_exp(big_of(a[0]), big_of(a[1]), op));
        else if (name == "ln_coefficient") got = show(ln_coefficient(big_of(a[0]), std::stoll(a[1]), std::stoll(a[2]), op));
        else if (name == "log10_coefficient") got = show(log10_coefficient(big_of(a[0]), std::stoll(a[1]), std::stoll(a[2]), op));
        else if (name == "exp_coefficient") got = show(exp_coefficient(big_of(a[0]), std::stoll(a[1]), std::stoll(a[2]), op));
        else if (name == "power_coefficient")
            got = show(power_coefficient(big_of(a[0]), std::stoll(a[1]), big_of(a[2]), std::stoll(a[3]), std::stoll(a[4]), op));
        else if (name == "correctly_roundable") got = *correctly_roundable(big_of(a[0]), std::stoll(a[1]), op) ? "True" : "False";
        else ADD_FAILURE() << "unknown kernel " << name;
        EXPECT_EQ(got, f[2]) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 158);
}

TEST(DecimalMathTest, DigitCountsAndExactShifts) {
    EXPECT_EQ(i64_digit_count(0), 1);
    EXPECT_EQ(i64_digit_count(-45), 2);
    EXPECT_EQ(i64_digit_count(INT64_MIN), 19);
    EXPECT_EQ(big_digit_count(big_of("-1000000000000000000000000000000")), 31);
    EXPECT_EQ(big_digit_count(big_of("99999999999999999999999999999")), 29);
    EXPECT_EQ(big_digit_count(big_of("18446744073709551615")), 20);
    OpContext op{default_context(), nullptr, 0};
    struct Case {
        const char* n;
        int64_t e;
        const char* want;  // "-" for not an integer
    };
    const Case cases[] = {{"1200", -2, "12"}, {"1200", -3, "-"}, {"0", -5, "0"}, {"-35", 2, "-3500"}, {"7", -40, "-"}};
    for (const Case& c : cases) {
        auto r = shift_decimal_exact(big_of(c.n), c.e, op);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r ? (*r)->to_decimal() : "-", c.want) << c.n << " " << c.e;
    }
}

TEST(DecimalMathTest, ExactPowerSearch) {
    OpContext op{default_context(), nullptr, 0};
    struct Case {
        const char* x;
        const char* y;
        const char* want;  // "-" when there is no exact value within 29 digits
    };
    const Case cases[] = {{"2", "3", "8"},      {"2.0", "3", "8.000"}, {"100", "2", "10000"}, {"4", "-1", "0.25"},
                          {"0.2", "-2", "25"},  {"5", "-1", "0.2"},    {"3", "-1", "-"},      {"6", "-1", "-"},
                          {"2", "100", "-"},    {"1E+2", "-3", "0.000001"}};
    for (const Case& c : cases) {
        auto r = try_exact_power(num(c.x), num(c.y), 29, op);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r ? decimal_to_string(**r, false, true) : "-", c.want) << c.x << " ** " << c.y;
    }
}

TEST(DecimalMathTest, FormatSpecificationsAgreeWithCPython) {
    int checked = 0;
    for (const std::string& line : testing::data_lines("modules/decimal/tests/data/decimal_format.txt")) {
        const std::vector<std::string> f = split(line, '|');
        ASSERT_EQ(f.size(), 4u) << line;
        std::istringstream in(f[1]);
        Context ctx;
        int rounding = 0;
        int capitals = 0;
        in >> ctx.prec >> rounding >> capitals;
        ctx.rounding = static_cast<Rounding>(rounding);
        ctx.capitals = capitals != 0;
        OpContext op{ctx, nullptr, 0};
        auto r = format_decimal(num(f[2]), f[0], op);
        std::string got;
        if (r) {
            got = *r;
        } else if (auto* refusal = std::get_if<FormatRefusal>(&r.error())) {
            got = std::string(refusal->type == types::ExcType::OverflowError ? "OverflowError " : "ValueError ") + refusal->message;
        } else {
            got = "resource error";
        }
        EXPECT_EQ(got, f[3]) << line;
        EXPECT_EQ(op.status, 0) << "formatting raises no condition: " << line;
        ++checked;
    }
    EXPECT_GT(checked, 3000);
}

// A meter that reports a fixed amount in use.
uint64_t ten_mb_in_use() noexcept { return 10'000'000; }

TEST(DecimalMathTest, LargePrecisionsMeetTheMemoryLimit) {
    set_memory_meter(ten_mb_in_use);
    ResourceTracker limited;
    limited.limits.max_memory = 100'000'000;
    Context wide;
    wide.prec = 1'000'000'000;
    {
        // The shortcut near zero builds p + 1 digits: refused before it is built.
        OpContext op{wide, &limited, 0};
        EXPECT_TRUE(is_memory_error(decimal_exp(num("1E-30"), op)));
        EXPECT_TRUE(is_memory_error(decimal_exp(num("-1E-30"), op)));
        EXPECT_TRUE(is_memory_error(decimal_ln(num("2"), op)));
        EXPECT_TRUE(is_memory_error(decimal_sqrt(num("2"), op)));
        EXPECT_TRUE(is_memory_error(decimal_power(num("2"), num("0.5"), nullptr, op)));
        EXPECT_TRUE(is_memory_error(decimal_power(num("1.0"), num("1E+12"), nullptr, op)));
        auto invert = apply_unary_op(UnaryOp::LogicalInvert, num("101"), op);
        EXPECT_FALSE(invert);
    }
    {
        // A fixed-point precision of a billion digits fails instead of building the text.
        OpContext op{default_context(), &limited, 0};
        auto r = format_decimal(num("1.5"), ".1000000000f", op);
        ASSERT_FALSE(r);
        EXPECT_TRUE(std::holds_alternative<ResourceError>(r.error()));
        auto wide_fill = format_decimal(num("1.5"), "*>1000000000000", op);
        ASSERT_FALSE(wide_fill);
        EXPECT_TRUE(std::holds_alternative<ResourceError>(wide_fill.error()));
    }
    {
        // No limit at all: a precision of MAX_PREC is refused rather than ending the worker.
        Context max;
        max.prec = MAX_PREC;
        max.emax = MAX_EMAX;
        max.emin = MIN_EMIN;
        OpContext op{max, nullptr, 0};
        EXPECT_TRUE(is_memory_error(decimal_exp(num("1E-30"), op)));
        EXPECT_TRUE(is_memory_error(decimal_sqrt(num("2"), op)));
        EXPECT_TRUE(is_memory_error(decimal_ln(num("2"), op)));
    }
    set_memory_meter(nullptr);
}

TEST(DecimalMathTest, LongLoopsMeetTheTimeLimit) {
    ResourceTracker timed;
    timed.limits.max_turn_duration = Duration::from_micros(10'000);
    timed.start_clock();
    OpContext op{default_context(), &timed, 0};
    const Decimal seven = num("7");
    // The exponent's power of ten past 10^10000 is taken one tenth power at a time.
    auto r = decimal_power(num("2"), num("1E+100000000"), &seven, op);
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<ResourceError::Time>(r.error().error));
    timed.stop_clock();
}

TEST(DecimalMathTest, TheContextsRoundingIsKeptAfterTheHalfEvenFinish) {
    Context up = default_context();
    up.rounding = Rounding::Up;
    for (UnaryOp code : {UnaryOp::Ln, UnaryOp::Log10, UnaryOp::Exp, UnaryOp::Sqrt}) {
        OpContext op{up, nullptr, 0};
        ASSERT_TRUE(apply_unary_op(code, num("2"), op));
        EXPECT_EQ(op.ctx.rounding, Rounding::Up);
    }
    OpContext op{up, nullptr, 0};
    EXPECT_EQ(text(decimal_sqrt(num("2"), op)), "1.414213562373095048801688724");
}

}  // namespace decimal_math_test
}  // namespace orvik::decimal
