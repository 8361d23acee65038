#include "orvik/modules/decimal/decimal_number.h"
#include "orvik/modules/decimal/decimal_context.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvik::decimal {
namespace decimal_number_test {

std::vector<uint64_t> word_list(const Coeff& c) { return std::vector<uint64_t>(c.data(), c.data() + c.size()); }

Coeff from_text(const std::string& s) { return Coeff::from_digit_text(s); }

types::BigInt big(const Coeff& c) { return c.to_big_integer(); }

// A random coefficient of n words.
Coeff random_coeff(std::mt19937_64& rng, size_t n) {
    Coeff c;
    c.resize(n);
    for (size_t i = 0; i < n; ++i) c.data()[i] = rng() % RADIX;
    if (n) c.data()[n - 1] = 1 + rng() % (RADIX - 1);
    c.normalize();
    return c;
}

Decimal num(const std::string& s) {
    DecimalParse p = parse_decimal_str(s);
    EXPECT_EQ(p.kind, DecimalParse::Kind::Number) << s;
    return p.value;
}

TEST(CoeffTest, WordDigitsAndDigitText) {
    EXPECT_EQ(word_digits(0), 0);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(word_digits(kPow10[k]), k + 1) << k;
        if (k > 0) {
            EXPECT_EQ(word_digits(kPow10[k] - 1), k) << k;
        }
    }
    EXPECT_EQ(Coeff().digits(), 1);
    EXPECT_EQ(Coeff().digit_text(), "0");
    EXPECT_EQ(word_list(Coeff::pow10(19)), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(Coeff::pow10(19).digit_text(), "1" + std::string(19, '0'));
    EXPECT_EQ(Coeff(9999999999999999999u).digits(), 19);
    EXPECT_EQ(word_list(Coeff::repdigit(9, 20)), (std::vector<uint64_t>{9999999999999999999u, 9}));
    EXPECT_EQ(word_list(from_text(std::string(20, '9'))), (std::vector<uint64_t>{9999999999999999999u, 9}));
    EXPECT_EQ(from_text("000123").digit_text(), "123");
}

TEST(CoeffTest, CarriesBorrowsAndShifts) {
    Coeff c(9999999999999999999u);
    Coeff::increment(c);
    EXPECT_EQ(word_list(c), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(word_list(Coeff::sub(c, Coeff(1))), (std::vector<uint64_t>{9999999999999999999u}));
    EXPECT_EQ(word_list(Coeff::shl_digits(Coeff(1), 19)), (std::vector<uint64_t>{0, 1}));
    struct Case {
        uint64_t value;
        int64_t n;
        uint64_t quotient;
        int round;
        bool sticky;
    };
    const Case cases[] = {{12345, 2, 123, 4, true}, {12300, 2, 123, 0, false}, {50, 2, 0, 5, false}, {5, 3, 0, 0, true}, {7, 0, 7, 0, false}};
    for (const Case& k : cases) {
        ShiftOut s = Coeff::shr_digits(Coeff(k.value), k.n);
        EXPECT_EQ(s.quotient.to_u64(), k.quotient) << k.value << " >> " << k.n;
        EXPECT_EQ(s.round_digit, k.round) << k.value << " >> " << k.n;
        EXPECT_EQ(s.sticky, k.sticky) << k.value << " >> " << k.n;
    }
    // Shifts across word boundaries agree with the digit text.
    const std::string long_text = "9876543210123456789012345678901234567890123456789";
    for (int64_t n = 0; n < 60; ++n) {
        EXPECT_EQ(Coeff::shl_digits(from_text(long_text), n).digit_text(), long_text + std::string(static_cast<size_t>(n), '0'));
        const ShiftOut s = Coeff::shr_digits(from_text(long_text), n);
        const auto keep = static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(long_text.size()) - n));
        EXPECT_EQ(s.quotient.digit_text(), keep ? long_text.substr(0, keep) : "0") << n;
    }
}

TEST(CoeffTest, ProductsAndQuotientsAgreeWithGmp) {
    std::mt19937_64 rng(49);
    // Schoolbook (47 words), Karatsuba (48 x 60), chunked (48 x 200), and mixed small sizes.
    const std::pair<size_t, size_t> sizes[] = {{1, 1}, {1, 2}, {2, 3}, {47, 47}, {48, 60}, {48, 200}, {100, 130}, {3, 90}};
    for (const auto& [la, lb] : sizes) {
        const Coeff a = random_coeff(rng, la);
        const Coeff b = random_coeff(rng, lb);
        types::BigInt expected;
        mpz_mul(expected.raw(), big(a).raw(), big(b).raw());
        EXPECT_EQ(big(Coeff::mul(a, b)), expected) << la << " x " << lb;
        EXPECT_EQ(Coeff::from_big_integer(expected), Coeff::mul(a, b));
    }
    // Division: 128-bit, short, long (base 10^19) and the big-integer path.
    const std::pair<size_t, size_t> divs[] = {{2, 1}, {3, 2}, {10, 1}, {10, 4}, {6, 3}, {40, 39}, {200, 70}, {5, 5}, {1, 3}};
    for (const auto& [la, lb] : divs) {
        for (int round = 0; round < 20; ++round) {
            const Coeff a = random_coeff(rng, la);
            Coeff b = random_coeff(rng, lb);
            if (round % 3 == 0) b.data()[b.size() - 1] = 1 + rng() % 3;  // a small top word: the largest scale
            auto [q, r] = Coeff::divmod(a, b);
            types::BigInt eq, er;
            mpz_fdiv_qr(eq.raw(), er.raw(), big(a).raw(), big(b).raw());
            EXPECT_EQ(big(q), eq) << la << " / " << lb;
            EXPECT_EQ(big(r), er) << la << " % " << lb;
        }
    }
}

TEST(CoeffTest, OrderAgreesWithGmp) {
    // Word-count and top-word boundaries: 2^64 against 2^64 - 1, the radix against one below it,
    // equal tops with a lower word deciding, zero.
    const std::string texts[] = {"0", "1", "9999999999999999999", "10000000000000000000", "18446744073709551615",
                                 "18446744073709551616", "18446744073709551617", "28446744073709551616",
                                 "100000000000000000000000000000000000000", "99999999999999999999999999999999999999"};
    std::vector<Coeff> coeffs;
    for (const std::string& t : texts) coeffs.push_back(from_text(t));
    std::mt19937_64 rng(7);
    for (size_t n : {1, 2, 3, 5}) {
        coeffs.push_back(random_coeff(rng, n));
        Coeff near = coeffs.back();
        near.data()[0] = near.data()[0] == 0 ? 1 : near.data()[0] - 1;
        coeffs.push_back(near);
    }
    for (const Coeff& a : coeffs)
        for (const Coeff& b : coeffs) {
            const int gmp = mpz_cmp(big(a).raw(), big(b).raw());
            EXPECT_EQ(Coeff::cmp(a, b), (gmp > 0) - (gmp < 0)) << a.digit_text() << " vs " << b.digit_text();
        }
}

TEST(DecimalNumberTest, Predicates) {
    EXPECT_TRUE(num("1.000").is_integer());
    EXPECT_FALSE(num("1.0010").is_integer());
    EXPECT_TRUE(num("0E-5").is_integer());
    EXPECT_FALSE(num("Infinity").is_integer());
    EXPECT_TRUE(num("12E+1").is_even());
    EXPECT_FALSE(num("13").is_even());
    EXPECT_FALSE(num("130E-1").is_even());
    EXPECT_TRUE(num("5E-30").is_even());
    EXPECT_EQ(num("NaN12345").fix_nan(3, true).coeff.to_u64(), 45u);
    EXPECT_EQ(num("NaN1001").fix_nan(3, true).coeff.to_u64(), 1u);
    EXPECT_EQ(num("NaN12").fix_nan(3, true).coeff.to_u64(), 12u);
}

TEST(DecimalNumberTest, ParsingEdges) {
    struct Case {
        const char* text;
        const char* shown;  // nullptr: a failed parse with `condition`
        Conditions condition;
    };
    const Case cases[] = {
        {" 1_000.5 ", "1000.5", 0}, {"1__0", "10", 0}, {"_1", "1", 0}, {"in_f", "Infinity", 0},
        {"\u0661\u0662\u0663", "123", 0}, {"\uff11\uff12", "12", 0}, {"nan0012", "NaN12", 0}, {"-sNaN42", "-sNaN42", 0},
        {"1e999999999999999999", "1E+999999999999999999", 0},
        {"10e999999999999999999", nullptr, cond::InvalidOperation},
        {"1e1000000000000000000", nullptr, cond::InvalidOperation},
        {"0e-1999999999999999997", "0E-1999999999999999997", 0},
        {"0e-1999999999999999998", nullptr, cond::InvalidOperation},
        {"1e1111111111111111111111111111111111111111", nullptr, cond::InvalidOperation},
        {"1e0000000000000000000000000000000000000000", "1", 0},
        {"infinit", nullptr, cond::ConversionSyntax}, {"nan1.5", nullptr, cond::ConversionSyntax},
        {"1 0", nullptr, cond::ConversionSyntax}, {"--1", nullptr, cond::ConversionSyntax},
        {"5.e3", "5E+3", 0}, {".5", "0.5", 0}, {"-0.00", "-0.00", 0}, {"\u2003-7\u3000", "-7", 0},
    };
    for (const Case& k : cases) {
        DecimalParse p = parse_decimal_str(k.text);
        if (k.shown) {
            ASSERT_EQ(p.kind, DecimalParse::Kind::Number) << k.text;
            EXPECT_EQ(decimal_to_string(p.value, false, true), k.shown) << k.text;
        } else {
            ASSERT_EQ(p.kind, DecimalParse::Kind::Failed) << k.text;
            EXPECT_EQ(p.condition, k.condition) << k.text;
        }
    }
    EXPECT_EQ(parse_decimal_str(std::string(4300, '7')).kind, DecimalParse::Kind::Number);
    EXPECT_EQ(parse_decimal_str(std::string(5000, '0') + "1").kind, DecimalParse::Kind::Number);
    DecimalParse over = parse_decimal_str("1." + std::string(4300, '3'));
    ASSERT_EQ(over.kind, DecimalParse::Kind::TooManyDigits);
    EXPECT_EQ(*coefficient_digit_limit_message(over.digit_count),
              "Exceeds the limit (4300 digits) for a Decimal coefficient: value has 4301 digits");
    EXPECT_FALSE(coefficient_digit_limit_message(4300));
}

TEST(DecimalNumberTest, FloatsBothWays) {
    EXPECT_EQ(decimal_to_string(decimal_from_f64(0.1), false, true), "0.1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(decimal_to_string(decimal_from_f64(1.0), false, true), "1");
    EXPECT_EQ(decimal_to_string(decimal_from_f64(-0.0), false, true), "-0");
    EXPECT_EQ(decimal_to_string(decimal_from_f64(1e300), false, true).substr(0, 20), "10000000000000000525");
    EXPECT_EQ(num("0.1").to_f64(), 0.1);
    EXPECT_EQ(num("1E+400").to_f64(), std::numeric_limits<double>::infinity());
    const double tiny = *num("-1E-400").to_f64();
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
    EXPECT_TRUE(std::signbit(*num("-NaN").to_f64()));
    EXPECT_FALSE(num("sNaN").to_f64());
    EXPECT_EQ(num("123456789012345678901234567890E-10").to_f64(), 12345678901234567890.123456789);
    // Every float comes back from its exact decimal value.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = rng();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        EXPECT_EQ(decimal_from_f64(x).to_f64(), x) << bits;
    }
}

TEST(DecimalNumberTest, ScientificAndEngineeringTexts) {
    struct Case {
        uint64_t coeff;
        int64_t exp;
        bool eng;
        const char* text;
    };
    const Case cases[] = {
        {123, 0, false, "123"}, {123, 1, false, "1.23E+3"}, {123, -1, false, "12.3"}, {123, -5, false, "0.00123"},
        {123, -8, false, "0.00000123"}, {123, -9, false, "1.23E-7"}, {1, -6, false, "0.000001"}, {1, -7, false, "1E-7"},
        {0, 0, false, "0"}, {0, -6, false, "0.000000"}, {0, -7, false, "0E-7"}, {0, 2, false, "0E+2"},
        {0, 2, true, "0.0E+3"}, {0, -7, true, "0.0E-6"}, {123, 3, true, "123E+3"}, {123, 4, true, "1.23E+6"},
        {1, 5, true, "100E+3"}, {1, -7, true, "100E-9"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(decimal_to_string(Decimal::finite(false, Coeff(k.coeff), k.exp), k.eng, true), k.text) << k.text;
    EXPECT_EQ(decimal_to_string(Decimal::finite(false, Coeff(123), 1), false, false), "1.23e+3");
    EXPECT_EQ(decimal_to_string(num("-Infinity"), false, true), "-Infinity");
    EXPECT_EQ(decimal_to_string(num("NaN123"), false, true), "NaN123");
    EXPECT_EQ(decimal_to_string(num("-sNaN"), false, true), "-sNaN");
}

TEST(DecimalNumberTest, TrappedConditionsNameTheirSignal) {
    Context ctx;
    ctx.traps = cond::Inexact;
    auto t = raise_conditions(ctx, cond::Inexact | cond::Rounded);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, types::ExcType::DecimalInexact);
    EXPECT_EQ(t->message, "[<class 'decimal.Inexact'>]");
    EXPECT_EQ(ctx.flags, cond::Inexact | cond::Rounded);
    ctx.traps = cond::Overflow | cond::Inexact;
    t = raise_conditions(ctx, cond::Overflow | cond::Inexact | cond::Rounded);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, types::ExcType::DecimalOverflow);
    EXPECT_EQ(t->message, "[<class 'decimal.Overflow'>, <class 'decimal.Inexact'>]");
    ctx.traps = default_context().traps;
    t = raise_conditions(ctx, cond::ConversionSyntax);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, types::ExcType::DecimalInvalidOperation);
    EXPECT_EQ(t->message, "[<class 'decimal.ConversionSyntax'>]");
    ctx.flags = 0;
    EXPECT_FALSE(raise_conditions(ctx, cond::Rounded));
    EXPECT_EQ(ctx.flags, cond::Rounded);
    EXPECT_EQ(rounding_from_name("ROUND_HALF_EVEN"), Rounding::HalfEven);
    EXPECT_FALSE(rounding_from_name("round_half_even"));
}

TEST(DecimalContextTest, AttributeValuesAreCheckedBeforeTheyAreStored) {
    using K = AttributeInteger::Kind;
    struct Case {
        const char* name;
        AttributeInteger value;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"prec", {K::Small, 0}, "valid range for prec is [1, MAX_PREC]"},
        {"prec", {K::Small, 1'000'000'000'000'000'000}, "valid range for prec is [1, MAX_PREC]"},
        {"prec", {K::Small, MAX_PREC}, nullptr},
        {"prec", {K::Small, 1}, nullptr},
        {"prec", {K::TooLarge, 0}, "Python int too large to convert to C ssize_t"},
        {"prec", {K::NotInteger, 0}, "an integer is required"},
        {"Emin", {K::Small, 1}, "valid range for Emin is [MIN_EMIN, 0]"},
        {"Emin", {K::Small, 0}, nullptr},
        {"Emin", {K::Small, MIN_EMIN}, nullptr},
        {"Emin", {K::Small, -1'000'000'000'000'000'000}, "valid range for Emin is [MIN_EMIN, 0]"},
        {"Emax", {K::Small, -1}, "valid range for Emax is [0, MAX_EMAX]"},
        {"Emax", {K::Small, 0}, nullptr},
        {"capitals", {K::Small, 2}, "valid values for capitals are 0 or 1"},
        {"clamp", {K::Small, 0}, nullptr},
        {"clamp", {K::Small, 2}, "valid values for clamp are 0 or 1"},
    };
    for (const Case& k : cases) {
        Context ctx;
        const Context before = ctx;
        const std::optional<int> index = context_attribute_index(k.name);
        ASSERT_TRUE(index) << k.name;
        std::optional<RunError> e = check_context_integer(*index, k.value, ctx);
        if (!k.error) {
            EXPECT_FALSE(e) << k.name << " " << k.value.value;
            continue;
        }
        ASSERT_TRUE(e) << k.name << " " << k.value.value;
        EXPECT_EQ(e->message().value_or(""), k.error);
        EXPECT_EQ(ctx.prec, before.prec);
        EXPECT_EQ(ctx.emin, before.emin);
        EXPECT_EQ(ctx.emax, before.emax);
        EXPECT_EQ(ctx.capitals, before.capitals);
    }
    EXPECT_FALSE(context_attribute_index("emin"));
    EXPECT_FALSE(context_attribute_index("EMIN"));
    EXPECT_EQ(context_attribute_index("traps"), 7);
    EXPECT_EQ(*parse_rounding_arg("ROUND_05UP"), Rounding::Up05);
    for (std::optional<std::string_view> bad : {std::optional<std::string_view>("round_half_even"), std::optional<std::string_view>()}) {
        auto r = parse_rounding_arg(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message().value_or("").size(), 150u);
        EXPECT_EQ(r.error().exc_type(), types::ExcType::TypeError);
    }
}

// A meter that reports a fixed amount in use.
uint64_t ten_mb_in_use() noexcept { return 10'000'000; }

TEST(DecimalNumberTest, HugeResultsFailTheirMemoryPreCheckInsteadOfAllocating) {
    set_memory_meter(ten_mb_in_use);
    ResourceTracker limited;
    limited.limits.max_memory = 100'000'000;
    Context big_prec;
    big_prec.prec = 80'000'000;
    auto is_memory_error = [](const auto& r) {
        return !r && std::holds_alternative<ResourceError::Memory>(r.error().error);
    };
    {
        // A division whose working coefficients at 80 million digits outgrow 100 MB.
        OpContext op{big_prec, &limited, 0};
        types::BigInt seven;
        mpz_ui_pow_ui(seven.raw(), 7, 40);
        const Decimal b = Decimal::finite(false, Coeff::from_big_integer(seven), 0);
        EXPECT_TRUE(is_memory_error(Decimal::divide(num("1"), b, op)));
    }
    {
        // The square of a 30-million-digit number.
        OpContext op{big_prec, &limited, 0};
        Decimal a = Decimal::finite(false, Coeff::pow10(30'000'000), 0);
        EXPECT_TRUE(is_memory_error(Decimal::multiply(a, a, op)));
    }
    {
        // No limit at all: a precision of MAX_PREC still refuses 1/3 and a quantize padding.
        Context max;
        max.prec = MAX_PREC;
        max.emax = MAX_EMAX;
        max.emin = MIN_EMIN;
        OpContext op{max, nullptr, 0};
        EXPECT_TRUE(is_memory_error(Decimal::divide(num("1"), num("3"), op)));
        EXPECT_TRUE(is_memory_error(Decimal::quantize(num("1E+999999999999"), num("1"), std::nullopt, op)));
        // Conditions raised before the refusal stay in the status.
        OpContext over{max, nullptr, 0};
        over.ctx.rounding = Rounding::Down;
        EXPECT_TRUE(is_memory_error(Decimal::multiply(num("9E+999999999999999999"), num("10"), over)));
        EXPECT_TRUE(over.status & cond::Overflow);
    }
    {
        // Small operations under the same limit go through.
        OpContext op{big_prec, &limited, 0};
        auto r = Decimal::add(num("1.5"), num("2.25"), op);
        ASSERT_TRUE(r);
        EXPECT_EQ(decimal_to_string(*r, false, true), "3.75");
    }
    set_memory_meter(nullptr);
}

}  // namespace decimal_number_test
}  // namespace orvik::decimal
