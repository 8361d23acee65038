#include <gtest/gtest.h>

#include <unordered_set>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_ast/node_index.h"

namespace yarl::ast {

// Stores a raw value that no operation produces, to check the guard on reads.
struct AtomicNodeIndexTestAccess {
    static void store_raw(const AtomicNodeIndex& holder, uint32_t raw) { holder.raw_ = raw; }
};

namespace {

TEST(NodeIndex, OrdinalsMapToRawValues) {
    struct Case {
        uint32_t ordinal;
        uint32_t raw;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{1073741823, 1073741824}, Case{4294967292u, 4294967293u},
                   Case{4294967294u, 4294967295u}}) {
        NodeIndex index = NodeIndex::from_ordinal(c.ordinal);
        EXPECT_EQ(index.raw(), c.raw);
        EXPECT_EQ(index.ordinal(), c.ordinal);
        EXPECT_FALSE(index.is_none());
    }
}

TEST(NodeIndexDeathTest, UnrepresentableOrdinalsStop) {
    for (uint32_t ordinal : {4294967293u, 4294967295u})
        EXPECT_EXIT(NodeIndex::from_ordinal(ordinal), ::testing::ExitedWithCode(101),
                    "exceeded maximum `NodeIndex`");
}

TEST(NodeIndex, NoneSortsAfterEveryHandedOutIndexAndHashesByRaw) {
    EXPECT_TRUE(NodeIndex::NONE.is_none());
    EXPECT_EQ(NodeIndex::NONE.raw(), 0xFFFFFFFEu);
    EXPECT_LT(NodeIndex::from_ordinal(0), NodeIndex::NONE);
    EXPECT_LT(NodeIndex::from_ordinal(0xBFFFFFFF), NodeIndex::NONE);
    EXPECT_LT(NodeIndex::from_ordinal(5), NodeIndex::from_ordinal(6));
    std::unordered_set<NodeIndex> set{NodeIndex::from_ordinal(3), NodeIndex::from_ordinal(3), NodeIndex::NONE};
    EXPECT_EQ(set.size(), 2u);
}

TEST(NodeIndex, DebugForms) {
    struct Case {
        NodeIndex index;
        DebugStyle style;
        const char* text;
    };
    for (const Case& c : {
             Case{NodeIndex::NONE, {}, "NodeIndex(None)"},
             Case{NodeIndex::NONE, {.pretty = true}, "NodeIndex(None)"},
             Case{NodeIndex::from_ordinal(0), {}, "NodeIndex(1)"},
             Case{NodeIndex::from_ordinal(254), {.hex = true}, "NodeIndex(ff)"},
             Case{NodeIndex::from_ordinal(41), {.pretty = true}, "NodeIndex(\n    42,\n)"},
         })
        EXPECT_EQ(debug_string(c.index, c.style), c.text);
}

TEST(AtomicNodeIndex, StartsUnassignedAndIsWritableThroughConst) {
    const AtomicNodeIndex a;
    const AtomicNodeIndex b;
    EXPECT_TRUE(a.load().is_none());
    EXPECT_TRUE(a == b);  // two unassigned holders are equal
    a.set(NodeIndex::from_ordinal(0));
    b.set(NodeIndex::from_ordinal(1));
    EXPECT_EQ(a.load().raw(), 1u);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(debug_string(a), "NodeIndex(1)");
}

TEST(AtomicNodeIndexDeathTest, RawZeroStopsEveryReader) {
    AtomicNodeIndex holder;
    AtomicNodeIndexTestAccess::store_raw(holder, 0);
    const char* message = "value stored was a valid `NodeIndex`";
    EXPECT_EXIT((void)holder.load(), ::testing::ExitedWithCode(101), message);
    EXPECT_EXIT((void)(holder == AtomicNodeIndex()), ::testing::ExitedWithCode(101), message);
    EXPECT_EXIT((void)debug_string(holder), ::testing::ExitedWithCode(101), message);
}

}  // namespace
}  // namespace yarl::ast
