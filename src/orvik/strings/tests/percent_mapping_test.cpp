// The %(key) conversion's lookup: the mapping's item replaces the conversion's argument.
#include <gtest/gtest.h>

#include "orvik/objects/items.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/list.h"
#include "orvik/types/str.h"

namespace orvik {
namespace {

class PercentMappingTest : public testing::CallFixture {};

TEST_F(PercentMappingTest, TheItemReplacesTheArgument) {
    const Value d = dict({{str("name"), heap.allocate_value(List{})}, {str("n"), Value::integer(7)}});
    // The slot starts with a heap value (the whole right operand, as a conversion would hold it):
    // it is released when replaced.
    Value slot = heap.allocate_value(List{});
    ASSERT_TRUE(percent_mapping_item(*vm, heap.allocate_value(Str{"name", 0}), d, slot));
    ASSERT_TRUE(slot.is_ref());
    EXPECT_EQ(slot.entry()->kind(), HeapKind::List);
    ASSERT_TRUE(percent_mapping_item(*vm, str("n"), d, slot));
    EXPECT_EQ(repr(slot), "7");
    heap.release(d);
}

TEST_F(PercentMappingTest, ErrorsLeaveTheArgumentAndReleaseTheKey) {
    const Value empty = dict({});
    const struct {
        std::optional<Value> mapping;
        const char* error;
    } cases[] = {
        {std::nullopt, "TypeError: format requires a mapping"},
        {empty, "KeyError: 'missing'"},
    };
    for (const auto& c : cases) {
        Value slot = Value::integer(3);
        // A heap key, so that a key left unreleased shows in the audit.
        std::expected<void, RunError> r = percent_mapping_item(*vm, heap.allocate_value(Str{"missing", 0}), c.mapping, slot);
        ASSERT_FALSE(r);
        EXPECT_EQ(error_text(r.error()), c.error);
        EXPECT_EQ(repr(slot), "3");
    }
    heap.release(empty);
}

}  // namespace
}  // namespace orvik
