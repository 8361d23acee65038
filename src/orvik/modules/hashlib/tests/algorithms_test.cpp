// The hashlib algorithm table: lookups by name (exact canonical names, case-blind accepted ones)
// and the digest sizes, checked against CPython's hashlib.new(name).digest_size.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "orvik/modules/hashlib/algorithms.h"

namespace orvik {
namespace {

TEST(HashAlgorithmsTest, NamesFindTheirAlgorithm) {
    const std::pair<std::string_view, std::optional<uint8_t>> cases[] = {
        {"md5", 0},         {"MD5", 0},          {"sha1", 1},        {"SHA-1", 1},      {"SHA256", 3},
        {"Sha-256", 3},     {"sha2-256", 3},     {"sha3_256", 7},    {"SHA3-256", 7},   {"SHA3_256", std::nullopt},
        {"blake2b", 12},    {"BLAKE2B-512", 12}, {"BLAKE2B", std::nullopt},           {"shake_128", 10},
        {"SHAKE128", 10},   {"whirlpool", std::nullopt},                             {"", std::nullopt},
        {"sha256sha256sha256", std::nullopt},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(hash_algorithm_by_name(name), number) << name;
}

TEST(HashAlgorithmsTest, DigestSizesFollowTheTable) {
    // hashlib.new(name).digest_size under CPython 3.11, in number order (SHAKE: 0, variable).
    const uint32_t sizes[kHashAlgorithmCount] = {16, 20, 28, 32, 48, 64, 28, 32, 48, 64, 0, 0, 64, 32};
    for (uint8_t n = 0; n < kHashAlgorithmCount; ++n) {
        EXPECT_EQ(digest_size(n), sizes[n]) << hash_algorithm_name(n);
        EXPECT_EQ(hash_algorithm_by_name(hash_algorithm_name(n)), n);
    }
}

}  // namespace
}  // namespace orvik
