// The TOML key-flag tree: recursive flags hold below their key, plain flags at their key only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/modules/tomllib/key_flags.h"

namespace orvik {
namespace {

TEST(TomlKeyFlagsTest, RecursiveFlagsHoldBelowTheirKey) {
    constexpr uint32_t kFrozen = 1, kExplicit = 2;
    TomlKeyFlags tree;
    tree["a"].recursive_flags = kFrozen;        // [a] frozen, with everything below it
    tree["b"].flags = kExplicit;                // [b] defined explicitly, itself only
    tree["b"].nested["c"].flags = kFrozen;
    const auto has = [&](std::vector<std::string> path, uint32_t flag) { return toml_key_has_flag(tree, path, flag); };
    EXPECT_FALSE(has({}, kFrozen));
    EXPECT_TRUE(has({"a"}, kFrozen));
    EXPECT_TRUE(has({"a", "x", "y"}, kFrozen));  // deeper keys that do not exist
    EXPECT_FALSE(has({"a"}, kExplicit));
    EXPECT_TRUE(has({"b"}, kExplicit));
    EXPECT_FALSE(has({"b", "c"}, kExplicit));
    EXPECT_TRUE(has({"b", "c"}, kFrozen));
    EXPECT_FALSE(has({"b", "d"}, kFrozen));
    EXPECT_FALSE(has({"z"}, kFrozen | kExplicit));
}

}  // namespace
}  // namespace orvik
