#include "orvik/modules/random/mt19937.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvik/modules/random/seed_key.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

TEST(Mt19937, WordsAndFloatsOfTheReferenceKeys) {
    const uint32_t zero[1] = {0};
    for (Mt19937 g : {Mt19937::from_key(zero), Mt19937::from_key({})}) {
        EXPECT_EQ(g.index, Mt19937::kWords);  // regenerated on the first draw
        EXPECT_EQ(g.next_u32(), 3626764237u);
        EXPECT_EQ(g.next_u32(), 1654615998u);
        EXPECT_EQ(g.next_u32(), 3255389356u);
        EXPECT_EQ(g.index, 3u);
    }
    Mt19937 g = Mt19937::from_key(zero);
    EXPECT_EQ(g.random_float(), 0.8444218515250481);
    EXPECT_EQ(g.random_float(), 0.7579544029403025);
    const uint32_t one[1] = {1};
    Mt19937 h = Mt19937::from_key(one);
    EXPECT_EQ(h.random_float(), 0.13436424411240122);
}

TEST(Mt19937, BitCountsTakeTheTopBitsOfTheLastWord) {
    const uint32_t key[1] = {0};
    ResourceTracker tracker;
    Mt19937 g = Mt19937::from_key(key);
    auto words = g.random_words(33, tracker);
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0], 3626764237u);
    EXPECT_EQ((*words)[1], 1654615998u >> 31);
    Mt19937 h = Mt19937::from_key(key);
    EXPECT_EQ(h.bits128(1), 3626764237u >> 31);
    EXPECT_EQ(h.bits128(32), 1654615998u);
}

TEST(Mt19937, BelowRejectsCandidatesAtOrAboveTheBound) {
    const uint32_t key[1] = {7};
    ResourceTracker tracker;
    Mt19937 g = Mt19937::from_key(key);
    // n = 1: one-bit candidates until the kept bit is 0.
    Mt19937 copy = g;
    auto r = g.below(1, tracker);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 0u);
    uint32_t drawn = 0;
    while (copy.next_u32() >> 31) ++drawn;
    EXPECT_EQ(g.index, copy.index) << drawn << " rejected";
    // n = 2**127 + 1: 128-bit candidates of four words each.
    const unsigned __int128 bound = (static_cast<unsigned __int128>(1) << 127) + 1;
    for (int i = 0; i < 50; ++i) {
        const uint32_t before = g.index;
        auto big = g.below(bound, tracker);
        ASSERT_TRUE(big);
        EXPECT_LT(*big, bound);
        EXPECT_EQ((g.index - before) % 4, 0u);
    }
}

TEST(SeedKey, KeysOfNumbersAndTexts) {
    struct Case {
        const char* label;
        SeedKey key;
        SeedKey expected;
    };
    const Case cases[] = {
        {"0", seed_key_from_u64(0), {0}},
        {"2**32", seed_key_from_u64(uint64_t{1} << 32), {0, 1}},
        {"2**64", seed_key_from_magnitude(types::BigInt::from_decimal("18446744073709551616")), {0, 0, 1}},
        {"-5 as 5", seed_key_from_magnitude(types::BigInt::from_decimal("-5")), {5}},
        {"0.0", seed_key_from_float(0.0), {0}},
        {"-5.0", seed_key_from_float(-5.0), {4294967291u, 4294967295u}},
        {"-1.0", seed_key_from_float(-1.0), {4294967294u, 4294967295u}},
        {"nan", seed_key_from_float(std::numeric_limits<double>::quiet_NaN()), {0}},
        {"inf", seed_key_from_float(std::numeric_limits<double>::infinity()), {314159}},
        {"'' version 1", seed_key_from_text("", true, 1), {0}},
        {"'a' version 1", seed_key_from_text("a", true, 1),
         {static_cast<uint32_t>(((uint64_t{97} << 7) * 1000003u ^ 97u) ^ 1u),
          static_cast<uint32_t>((((uint64_t{97} << 7) * 1000003u ^ 97u) ^ 1u) >> 32)}},
        {"str and bytes under version 2", seed_key_from_text("h\xc3\xa9", true, 2), seed_key_from_text("h\xc3\xa9", false, 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.key, c.expected) << c.label;
    EXPECT_EQ(seed_key_from_text("a", true, 1)[1], 2u);
    // Under the other versions a str is followed by 0xFF and bytes are preceded by their length.
    EXPECT_NE(seed_key_from_text("ab", true, 7), seed_key_from_text("ab", false, 7));
    EXPECT_EQ(seed_key_from_setting(types::RandomSeed{types::seed::Str{"abc"}}), seed_key_from_text("abc", true, 2));
}

// CPython's float hash of the floats of float_hashes.txt (gen_float_hashes.py).
TEST(SeedKey, FloatHashIsCPythons) {
    for (const std::string& line : testing::data_lines("modules/random/tests/data/float_hashes.txt")) {
        const auto fields = testing::split_tabs(line);
        ASSERT_EQ(fields.size(), 2u);
        const double x = std::stod(std::string(fields[0]));
        EXPECT_EQ(cpython_float_hash(x), std::stoll(std::string(fields[1]))) << fields[0];
    }
}

}  // namespace
}  // namespace orvik
