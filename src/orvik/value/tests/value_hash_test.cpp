#include "orvik/value/value_hash.h"

#include <gtest/gtest.h>

#include <sstream>

#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

// A hex field of the golden; "-" is the empty text.
std::string unhex(const std::string& hex) { return hex == "-" ? std::string() : testing::unhex(hex); }

// The Python-level hash of a stored one.
int64_t python_hash(uint64_t stored) { return static_cast<int64_t>(~stored); }

TEST(ValueHash, MatchesCPythonsHashesOfTheSameInput) {
    const std::vector<std::string> lines = testing::data_lines("value/tests/data/value_hashes.txt");
    ASSERT_GT(lines.size(), 20u);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "int") {
            std::string value;
            int64_t expected;
            in >> value >> expected;
            EXPECT_EQ(python_hash(hash_long_int(types::BigInt::from_decimal(value.c_str()))), expected) << line;
        } else if (kind == "pair") {
            std::string a, b;
            int64_t expected;
            in >> a >> b >> expected;
            EXPECT_EQ(python_hash(hash_name_pair(unhex(a), unhex(b))), expected) << line;
        } else {
            ASSERT_EQ(kind, "word");
            uint64_t value;
            int64_t expected;
            in >> value >> expected;
            EXPECT_EQ(python_hash(hash_word(value)), expected) << line;
        }
    }
}

TEST(ValueHash, SignedWordsHashToThemselvesAndNothingHashesToZero) {
    const struct {
        const char* value;
        int64_t hash;
    } cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-1", -2},
        {"0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(python_hash(hash_long_int(types::BigInt::from_decimal(c.value))), c.hash) << c.value;
    EXPECT_EQ(hash_long_int(types::BigInt(0)), ~uint64_t{0});
    for (int64_t v : {INT64_MIN, int64_t{-2}, int64_t{-1}, int64_t{0}, int64_t{1}, INT64_MAX})
        EXPECT_NE(hash_long_int(types::BigInt(v)), 0u);
    EXPECT_NE(hash_name_pair("ab", "c"), hash_name_pair("a", "bc"));
}

}  // namespace
}  // namespace orvik
