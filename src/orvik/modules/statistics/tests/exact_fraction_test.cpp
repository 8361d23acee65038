// Exact fractions of binary decompositions: the denominator is a power of two.
#include <gtest/gtest.h>

#include "orvik/modules/statistics/exact_fraction.h"

namespace orvik {
namespace {

TEST(ExactFractionTest, DenominatorsArePowersOfTwo) {
    const std::pair<uint32_t, const char*> cases[] = {{0, "1"}, {1, "2"}, {63, "9223372036854775808"},
                                                      {64, "18446744073709551616"}, {130, "1361129467683753853853498429727072845824"}};
    for (const auto& [exponent, denominator] : cases) {
        std::optional<ExactFraction> f = exact_binary_fraction({false, types::BigInt(-3), exponent});
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->numerator.to_decimal(), "-3");
        EXPECT_EQ(f->denominator.to_decimal(), denominator) << exponent;
    }
    EXPECT_FALSE(exact_binary_fraction({true, types::BigInt(5), 3}).has_value());
}

}  // namespace
}  // namespace orvik
