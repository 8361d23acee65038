#include "orvik/runtime/name_map.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(NameMap, SlotsAreFirstMeetingOrder) {
    NameMap m;
    EXPECT_EQ(m.slot_for(StringId(300), {}), 0);
    EXPECT_EQ(m.slot_for(StringId(97), {}), 1);
    EXPECT_EQ(m.slot_for(StringId(300), {}), 0);
    EXPECT_EQ(m.slot_of(StringId(97)), 1);
    EXPECT_FALSE(m.slot_of(StringId(98)).has_value());
    EXPECT_EQ(m.names(), (std::vector<StringId>{StringId(300), StringId(97)}));
    m.truncate(1);
    EXPECT_FALSE(m.slot_of(StringId(97)).has_value());
    EXPECT_EQ(m.slot_for(StringId(98), {}), 1);
}

TEST(NameMap, The65537thNameIsRefused) {
    NameMap m;
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(m.slot_for(StringId(1000 + i), {}), i);
    EXPECT_EQ(m.slot_for(StringId(1000 + 65535), {}), 65535);  // present: still its slot
    const CodeRange at{7, 3, 4};
    auto r = m.slot_for(StringId(5), at);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "too many distinct names in scope; maximum is 65536 per scope");
    EXPECT_EQ(r.error().position, at);
    EXPECT_EQ(r.error().exc_type, ExcType::SyntaxError);
    EXPECT_EQ(m.size(), 65536u);
}

}  // namespace
}  // namespace orvik
