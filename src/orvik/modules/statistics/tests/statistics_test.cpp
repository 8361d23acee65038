#include <gtest/gtest.h>

#include <gmp.h>

#include <cmath>
#include <limits>

#include "orvik/modules/statistics/exact_sum.h"
#include "orvik/testing/expression_cases.h"

namespace orvik {
namespace {

// mean and the spreads against the exact Fraction reference, the order statistics, modes, fmean
// and the error texts against CPython 3.11 (statistics_cases.txt, gen_statistics_cases.py).
TEST(StatisticsModule, MatchesTheExactReferenceAndCPython) {
    testing::check_expression_goldens("modules/statistics/tests/data/statistics_cases.txt", "import statistics\n");
}

TEST(ExactCmp, OrdersIntsAndFloatsExactly) {
    using O = std::partial_ordering;
    struct Case {
        IntOrFloat a, b;
        std::optional<O> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    const Case cases[] = {
        {{0.5}, {int64_t{1}}, O::less},
        {{1.0}, {int64_t{1}}, O::equivalent},
        {{1.5}, {int64_t{1}}, O::greater},
        {{-0.5}, {int64_t{0}}, O::less},
        {{-0.5}, {int64_t{-1}}, O::greater},
        {{-1.0}, {int64_t{-1}}, O::equivalent},
        {{nan}, {int64_t{1}}, std::nullopt},
        {{int64_t{1}}, {nan}, std::nullopt},
        {{nan}, {nan}, std::nullopt},
        {{inf}, {max}, O::greater},
        {{min}, {-inf}, O::greater},
        {{9223372036854775808.0}, {max}, O::greater},
        {{-9223372036854775808.0}, {min}, O::equivalent},
        {{int64_t{9007199254740993}}, {9007199254740992.0}, O::greater},
    };
    for (const Case& c : cases) EXPECT_EQ(IntOrFloat::exact_cmp(c.a, c.b), c.expected);
}

TEST(DyadicSum, AddsScaledTermsExactly) {
    DyadicSum sum;
    const auto add = [&](int64_t t, uint32_t s) {
        types::BigInt term(t);
        sum.add_scaled(term, s);
    };
    add(3, 1);
    EXPECT_EQ(sum.numerator, types::BigInt(3));
    EXPECT_EQ(sum.scale, 1u);
    add(1, 0);
    EXPECT_EQ(sum.numerator, types::BigInt(5));
    add(1, 3);
    EXPECT_EQ(sum.numerator, types::BigInt(21));
    EXPECT_EQ(sum.scale, 3u);
    DyadicSum back;
    back.add_scaled(types::BigInt(3), 1);
    back.add_scaled(types::BigInt(-3), 1);
    EXPECT_EQ(mpz_sgn(back.numerator.raw()), 0);
    // 0.1 + 0.2 - 0.3 is exactly 2**-55.
    DyadicSum tenths;
    for (double x : {0.1, 0.2, -0.3}) {
        ExactTerm t = exact_fraction_of_double(x);
        tenths.add_scaled(t.numerator, t.exponent);
    }
    BigFraction f = fraction_of(tenths);
    f.reduce();
    EXPECT_EQ(f.numerator, types::BigInt(1));
    EXPECT_EQ(mpz_sizeinbase(f.denominator.raw(), 2), 56u);
}

TEST(FractionToDouble, RoundsOnceToNearestEven) {
    struct Case {
        std::string n;
        std::string d;
        double expected;
    };
    const Case cases[] = {
        {"1", "1" + std::string(323, '0'), 1e-323},  // a subnormal
        {"1", "1" + std::string(400, '0'), 0.0},
        {"1", "3", 1.0 / 3.0},
        {"9007199254740993", "1", 9007199254740992.0},   // a tie, to even
        {"9007199254740995", "1", 9007199254740996.0},   // a tie, to even
        {"-7", "2", -3.5},
    };
    for (const Case& c : cases) {
        auto d = fraction_to_double(types::BigInt::from_decimal(c.n.c_str()), types::BigInt::from_decimal(c.d.c_str()));
        ASSERT_TRUE(d) << c.n;
        EXPECT_EQ(*d, c.expected) << c.n << "/" << c.d;
    }
}

}  // namespace
}  // namespace orvik
