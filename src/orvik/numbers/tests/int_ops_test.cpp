#include "orvik/numbers/int_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace int_ops_test {

using types::BigInt;

using BigKernel = IntOpResult (*)(const BigInt&, Value, bool, Heap&, const Interns&);
using SmallKernel = IntOpResult (*)(int64_t, Value, bool, Heap&, const Interns&);

struct Kernels {
    BigKernel big;
    SmallKernel small;
};

const std::map<std::string, Kernels> kKernels = {
    {"pow", {bigint_pow_kernel, int_pow_kernel}},
    {"divmod", {bigint_divmod_kernel, int_divmod_kernel}},
    {"lshift", {bigint_lshift_kernel, int_lshift_kernel}},
    {"rshift", {bigint_rshift_kernel, int_rshift_kernel}},
};

// Python's hex(): "0x1f", "-0x1f".
BigInt parse_hex(std::string_view text) {
    const bool negative = text.starts_with('-');
    std::string digits(text.substr(negative ? 3 : 2));
    BigInt b;
    EXPECT_EQ(mpz_set_str(b.raw(), digits.c_str(), 16), 0) << text;
    if (negative) mpz_neg(b.raw(), b.raw());
    return b;
}

std::string hex_text(const BigInt& b) {
    char* s = mpz_get_str(nullptr, 16, b.raw());
    std::string text(s);
    void (*free_fn)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    free_fn(s, std::strlen(s) + 1);
    if (text.starts_with('-')) return "-0x" + text.substr(1);
    return "0x" + text;
}

bool same_float(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;  // the sign of zero counts
}

// An operand of the table: "i:<hex>", "b:<0|1>" or "f:<float hex>".
struct Operand {
    char kind = 'i';
    BigInt big;
    bool boolean = false;
    double f = 0.0;

    bool fits_small() const { return kind == 'b' || (kind == 'i' && mpz_fits_slong_p(big.raw())); }
    int64_t small() const { return kind == 'b' ? boolean : mpz_get_si(big.raw()); }
};

Operand parse_operand(const std::string& text) {
    Operand o;
    o.kind = text[0];
    const std::string rest = text.substr(2);
    if (o.kind == 'i') o.big = parse_hex(rest);
    if (o.kind == 'b') o.boolean = rest == "1";
    if (o.kind == 'f') o.f = std::strtod(rest.c_str(), nullptr);
    return o;
}

// The operand as a value; a big integer alternates between the interned and the heap form.
Value operand_value(const Operand& o, Heap& heap, Interns& interns, bool& heap_form) {
    if (o.kind == 'b') return Value::boolean(o.boolean);
    if (o.kind == 'f') return Value::floating(o.f);
    if (o.fits_small()) return Value::integer(o.small());
    heap_form = !heap_form;
    if (heap_form) return heap.allocate_value(LongInt{o.big});
    return Value::intern_long_int(interns.add_long_int(o.big, 0));
}

// An integer or float result in the table's part form ("i:<hex>", "f:<hex float>"); an integer
// that fits in 64 bits must be an `Int`.
std::string part_text(Value v, const std::string& expected) {
    if (v.is_float()) {
        if (!expected.starts_with("f:")) return "float";
        return same_float(v.as_float(), std::strtod(expected.c_str() + 2, nullptr)) ? expected : "other float";
    }
    if (v.is_int()) return "i:" + hex_text(BigInt(v.as_int()));
    if (v.is_ref()) {
        if (const LongInt* big = v.entry()->data_if<LongInt>()) {
            if (mpz_fits_slong_p(big->value.raw())) return "unnormalised big integer";
            return "i:" + hex_text(big->value);
        }
    }
    return "other kind";
}

// The result in the table's form.
std::string result_text(const IntOpResult& r, const std::string& expected_rest) {
    if (!r) {
        if (!r.error().is_catchable()) return "uncatchable";
        return fmt::format("e {} {}", types::exc_type_name(r.error().exc_type()), r.error().message().value_or(""));
    }
    if (!r->has_value()) return "not implemented";
    const Value v = **r;
    std::istringstream words(expected_rest);
    std::string kind, a, b;
    words >> kind >> a >> b;
    if (v.is_ref()) {
        if (const Tuple* t = v.entry()->data_if<Tuple>()) {
            if (t->size() != 2) return "tuple of another size";
            return "t " + part_text(t->items()[0], a) + " " + part_text(t->items()[1], b);
        }
        if (const Complex* c = v.entry()->data_if<Complex>()) {
            const bool same = same_float(c->real, std::strtod(a.c_str(), nullptr)) &&
                              same_float(c->imag, std::strtod(b.c_str(), nullptr));
            return same ? "c " + a + " " + b : "other complex";
        }
    }
    const std::string part = part_text(v, kind + ":" + a);
    return part.substr(0, 1) + " " + part.substr(2);
}

// Runs every line of a table through the kernels: once with the left operand as the kernel's own
// operand, once (reflected) with the right one, wherever that operand is an integer.
int check_table(const char* file) {
    Heap heap;
    Interns interns;
    bool heap_form = false;
    int checked = 0;
    for (const std::string& line : testing::data_lines(file)) {
        std::istringstream words(line);
        std::string op, left_text, right_text;
        words >> op >> left_text >> right_text;
        std::string expected;
        std::getline(words, expected);
        expected.erase(0, expected.find_first_not_of(' '));
        SCOPED_TRACE(line.substr(0, 300));
        const Kernels& k = kKernels.at(op);
        const Operand left = parse_operand(left_text);
        const Operand right = parse_operand(right_text);
        auto run = [&](const Operand& own, const Operand& other, bool reflected) {
            if (own.kind == 'f') return;
            const Value other_value = operand_value(other, heap, interns, heap_form);
            IntOpResult r = own.fits_small() ? k.small(own.small(), other_value, reflected, heap, interns)
                                             : k.big(own.big, other_value, reflected, heap, interns);
            EXPECT_EQ(result_text(r, expected), expected) << (reflected ? "reflected" : "plain");
            if (r && r->has_value()) heap.release(**r);
            heap.release(other_value);
            ++checked;
        };
        run(left, right, false);
        run(right, left, true);
    }
    EXPECT_EQ(heap.live_count(), 0u);
    return checked;
}

TEST(IntOpsTest, CasesAgreeWithCPython) { EXPECT_EQ(check_table("numbers/tests/data/int_ops_cases.txt"), 216); }

TEST(IntOpsTest, RandomOperandsAgreeWithCPython) { EXPECT_EQ(check_table("numbers/tests/data/int_ops_fuzz.txt"), 12000); }

// Where the kernels answer at once what CPython would try to build until memory runs out.
// Results no integer can hold are refused before GMP is asked (which would end the process):
// under a memory limit high enough for the memory estimate, with the limit's MemoryError. (Without
// a memory limit the refusal ends the worker with exit 65; the worker's tests check that.)
TEST(IntOpsTest, ImpossibleResultsAreRefused) {
    Heap heap;
    heap.tracker().limits.max_memory = uint64_t{1} << 62;
    Interns interns;
    const Value huge = heap.allocate_value(LongInt{BigInt::from_decimal("18446744073709551616")});  // 2**64
    struct Case {
        const char* name;
        IntOpResult result;
        const char* expected;
    } cases[] = {
        {"1 << 2**64", int_lshift_kernel(1, huge, false, heap, interns),
         "e OverflowError Python int too large to convert to C ssize_t"},
        {"1 << 2**63", int_lshift_kernel(1, Value::integer(INT64_MAX), false, heap, interns),
         "uncatchable"},
        {"1 << 2**40", int_lshift_kernel(1, Value::integer(int64_t{1} << 40), false, heap, interns),
         "uncatchable"},
        {"2 ** 2**64", int_pow_kernel(2, huge, false, heap, interns), "e OverflowError exponent too large"},
        {"2**64 ** 2**64", bigint_pow_kernel(BigInt::from_decimal("18446744073709551616"), huge, false, heap, interns),
         "e OverflowError exponent too large"},
        {"3 ** (2**63 - 1)", int_pow_kernel(3, Value::integer(INT64_MAX), false, heap, interns),
         "uncatchable"},
        // 3 ** (3 * 2^35) has 1.6e11 bits, beyond the word count, though the lower bound of its
        // size (one bit per factor) is within it.
        {"3 ** (3 * 2**35)", int_pow_kernel(3, Value::integer(int64_t{3} << 35), false, heap, interns),
         "uncatchable"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result_text(c.result, ""), c.expected);
    }
    heap.release(huge);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(IntOpsTest, OtherOperandsAreNotImplemented) {
    Heap heap;
    Interns interns;
    const Value str = heap.allocate_value(Str{"not a number", 0});
    const Value others[] = {Value::none(), Value::inline_string("12"), str};
    const BigInt big = BigInt::from_decimal("-123456789012345678901234567890");
    for (Value o : others) {
        for (const auto& [name, k] : kKernels) {
            for (bool reflected : {false, true}) {
                SCOPED_TRACE(name);
                IntOpResult a = k.small(3, o, reflected, heap, interns);
                IntOpResult b = k.big(big, o, reflected, heap, interns);
                ASSERT_TRUE(a && b);
                EXPECT_FALSE(a->has_value());
                EXPECT_FALSE(b->has_value());
            }
        }
    }
    // Shifts take no float.
    IntOpResult f = int_lshift_kernel(1, Value::floating(2.0), false, heap, interns);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->has_value());
    heap.release(str);
    EXPECT_EQ(heap.live_count(), 0u);
}

uint64_t no_memory_in_use() noexcept { return 0; }

// Large results are refused against the memory limit before they are computed.
TEST(IntOpsTest, MemoryPreChecks) {
    set_memory_meter(no_memory_in_use);
    TrackerLimits limits;
    limits.max_memory = 1 << 20;
    Heap heap{ResourceTracker(limits)};
    Interns interns;
    const BigInt big_value = BigInt::from_decimal("340282366920938463463374607431768211456");  // 2**128
    BigInt long_dividend;
    mpz_ui_pow_ui(long_dividend.raw(), 2, 9'000'000);  // 1.1 MB
    struct Case {
        const char* name;
        IntOpResult result;
        const char* expected;  // none: computed
    } cases[] = {
        // 10 ** 10,000,000: 4 bits a factor, 40,000,000 bits, 20,000,000 bytes of estimate.
        {"10 ** 10**7", int_pow_kernel(10, Value::integer(10'000'000), false, heap, interns),
         "memory limit exceeded: 20000000 bytes > 1048576 bytes"},
        {"1 << 9,000,000", int_lshift_kernel(1, Value::integer(9'000'000), false, heap, interns),
         "memory limit exceeded: 1125001 bytes > 1048576 bytes"},
        {"2**128 ** 100,000", bigint_pow_kernel(big_value, Value::integer(100'000), false, heap, interns),
         "memory limit exceeded: 6450000 bytes > 1048576 bytes"},
        {"divmod(2**9,000,000, 3)", bigint_divmod_kernel(long_dividend, Value::integer(3), false, heap, interns),
         "memory limit exceeded: 1125001 bytes > 1048576 bytes"},
        // Below the thresholds nothing is asked.
        {"1 << 8,000,000", int_lshift_kernel(1, Value::integer(8'000'000), false, heap, interns), nullptr},
        {"3 ** 1000", int_pow_kernel(3, Value::integer(1000), false, heap, interns), nullptr},
        {"-1 ** 10**7", int_pow_kernel(-1, Value::integer(10'000'000), false, heap, interns), nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.expected) {
            ASSERT_TRUE(c.result && c.result->has_value());
            heap.release(**c.result);
            continue;
        }
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(c.result.error().kind(), RunError::Kind::UncatchableExc);
        EXPECT_EQ(c.result.error().exc_type(), ExcType::MemoryError);
        EXPECT_EQ(c.result.error().message(), c.expected);
    }
    set_memory_meter(nullptr);
    EXPECT_EQ(heap.live_count(), 0u);
}

// Results above a million bits are built by steps that check the time; they must equal the
// library's one-step power, and a run already past its time limit stops before the first step.
TEST(IntOpsTest, StepwisePowers) {
    Heap heap;
    Interns interns;
    const BigInt two64_plus_1 = BigInt::from_decimal("18446744073709551617");
    const BigInt minus_six(-6);
    struct Case {
        const char* name;
        const BigInt& base;
        unsigned long exponent;
    } cases[] = {
        {"3 ** 700,000", BigInt(3), 700'000},
        {"10 ** 400,000 (a factor of two shifted)", BigInt(10), 400'000},
        {"-6 ** 500,001 (negative, odd exponent)", minus_six, 500'001},
        {"-6 ** 500,000 (negative, even exponent)", minus_six, 500'000},
        {"(2**64 + 1) ** 20,000", two64_plus_1, 20'000},
        {"2 ** 2,000,000 (a power of two)", BigInt(2), 2'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BigInt expected;
        mpz_pow_ui(expected.raw(), c.base.raw(), c.exponent);
        ASSERT_GT(mpz_sizeinbase(expected.raw(), 2), size_t{1} << 20);
        IntOpResult r = bigint_pow_kernel(c.base, Value::integer(static_cast<int64_t>(c.exponent)), false, heap, interns);
        ASSERT_TRUE(r && r->has_value());
        ASSERT_TRUE((**r).is_ref());
        EXPECT_EQ(mpz_cmp((**r).entry()->data<LongInt>().value.raw(), expected.raw()), 0);
        heap.release(**r);
    }

    TrackerLimits limits;
    limits.max_feed_duration = Duration{};
    Heap timed{ResourceTracker(limits)};
    timed.tracker().start_clock();
    while (!timed.tracker().check_time()) {
    }
    IntOpResult late = int_pow_kernel(3, Value::integer(700'000), false, timed, interns);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().exc_type(), ExcType::TimeoutError);
    // Below a million bits the power is one step and no time is checked.
    IntOpResult small = int_pow_kernel(3, Value::integer(500'000), false, timed, interns);
    ASSERT_TRUE(small && small->has_value());
    timed.release(**small);
    timed.tracker().stop_clock();
    EXPECT_EQ(heap.live_count(), 0u);
    EXPECT_EQ(timed.live_count(), 0u);
}

TEST(IntOpsTest, ValuesAndBigIntegers) {
    Heap heap;
    Interns interns;
    const BigInt two64 = BigInt::from_decimal("18446744073709551616");
    const Value heap_big = heap.allocate_value(LongInt{two64});
    const Value interned = Value::intern_long_int(interns.add_long_int(two64, 0));
    EXPECT_EQ(to_bigint(Value::boolean(true), heap, interns), BigInt(1));
    EXPECT_EQ(to_bigint(Value::integer(-5), heap, interns), BigInt(-5));
    EXPECT_EQ(to_bigint(heap_big, heap, interns), two64);
    EXPECT_EQ(to_bigint(interned, heap, interns), two64);
    EXPECT_FALSE(to_bigint(Value::floating(1.0), heap, interns));
    EXPECT_FALSE(to_bigint(Value::none(), heap, interns));

    const Value small = from_bigint(BigInt::from_decimal("-9223372036854775808"), heap);
    ASSERT_TRUE(small.is_int());
    EXPECT_EQ(small.as_int(), INT64_MIN);
    const Value big = from_bigint(BigInt::from_decimal("9223372036854775808"), heap);
    ASSERT_TRUE(big.is_ref());
    EXPECT_EQ(hex_text(big.entry()->data<LongInt>().value), "0x8000000000000000");
    const Value wide = from_wide_int(-(static_cast<__int128>(1) << 100), heap);
    ASSERT_TRUE(wide.is_ref());
    EXPECT_EQ(hex_text(wide.entry()->data<LongInt>().value), "-0x10000000000000000000000000");
    const Value wide_small = from_wide_int(-7, heap);
    ASSERT_TRUE(wide_small.is_int());
    EXPECT_EQ(wide_small.as_int(), -7);
    EXPECT_EQ(bigint_bit_length(BigInt(0)), 0u);
    EXPECT_EQ(bigint_bit_length(BigInt(-1)), 1u);
    EXPECT_EQ(bigint_bit_length(two64), 65u);
    for (Value v : {heap_big, big, wide}) heap.release(v);
    EXPECT_EQ(heap.live_count(), 0u);
}

BigInt power_of_ten(unsigned long n) {
    BigInt b;
    mpz_ui_pow_ui(b.raw(), 10, n);
    return b;
}

BigInt minus_one(BigInt v) {
    mpz_sub_ui(v.raw(), v.raw(), 1);
    return v;
}

TEST(IntOpsTest, DecimalCoefficients) {
    auto ok = decimal_coefficient_from_bigint(BigInt::from_decimal("-12345678901234567890123"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->negative);
    EXPECT_EQ(ok->words, (std::vector<uint64_t>{5678901234567890123ULL, 1234}));
    auto zero = decimal_coefficient_from_bigint(BigInt(0));
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->negative);
    EXPECT_TRUE(zero->words.empty());

    BigInt nines = power_of_ten(4300);
    mpz_sub_ui(nines.raw(), nines.raw(), 1);  // 4300 nines
    auto limit = decimal_coefficient_from_bigint(nines);
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->words.size(), 227u);  // 226 full words and a top word of 6 digits
    EXPECT_EQ(limit->words.back(), 999999u);

    struct Case {
        BigInt value;
        const char* message;
    } refused[] = {
        {power_of_ten(4300), "Exceeds the limit (4300 digits) for a Decimal coefficient: value has 4301 digits"},
        // Refused on its bit length alone, with its exact count.
        {power_of_ten(5000), "Exceeds the limit (4300 digits) for a Decimal coefficient: value has 5001 digits"},
        {power_of_ten(4400), "Exceeds the limit (4300 digits) for a Decimal coefficient: value has 4401 digits"},
        // Beyond a million bits the count is still exact, on both sides of a power of ten.
        {power_of_ten(400'000), "Exceeds the limit (4300 digits) for a Decimal coefficient: value has 400001 digits"},
        {minus_one(power_of_ten(400'000)), "Exceeds the limit (4300 digits) for a Decimal coefficient: value has 400000 digits"},
    };
    for (Case& c : refused) {
        auto r = decimal_coefficient_from_bigint(c.value);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().exc_type(), ExcType::ValueError);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

}  // namespace int_ops_test
}  // namespace orvik
