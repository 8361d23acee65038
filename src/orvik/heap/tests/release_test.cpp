#include "orvik/heap/release.h"

#include <gtest/gtest.h>

#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

using testing::count_of;
using testing::list_of;

TEST(ReleaseTest, PrefixGroupsStopAtTheFirstAbsentSlotIndependentGroupsDoNot) {
    Heap heap;
    Value a = list_of(heap, {});
    Value b = list_of(heap, {});
    struct Case {
        const char* name;
        void (*release)(std::span<const Value>, Heap&);
        uint64_t a_after, b_after;
    } cases[] = {
        {"prefix", release_prefix, 2, 2},
        {"each", release_each, 1, 1},
        {"until second absent", release_until_absent2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heap.inc_ref(a.heap_id());
        heap.inc_ref(b.heap_id());
        const Value group[] = {Value::absent(), a, Value::integer(3), b};
        c.release(std::span<const Value>(group), heap);
        EXPECT_EQ(count_of(a), c.a_after);
        EXPECT_EQ(count_of(b), c.b_after);
        while (count_of(a) > 1) heap.release(a);
        while (count_of(b) > 1) heap.release(b);
    }
    // A group of two-level options ends at the first slot in the second absent state.
    heap.inc_ref(a.heap_id());
    heap.inc_ref(b.heap_id());
    const Value group[] = {a, Value::absent2(), b};
    release_until_absent2(group, heap);
    EXPECT_EQ(count_of(a), 1u);
    EXPECT_EQ(count_of(b), 2u);
    heap.release(b);
    heap.release(a);
    heap.release(b);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(ReleaseTest, VectorsReleaseEveryRefInOrder) {
    Heap heap;
    Value s = testing::str_of(heap, "a heap string of some length");
    std::vector<Value> values{clone_value(s, heap), Value::none(), clone_value(s, heap)};
    std::vector<std::pair<Value, Value>> pairs{{clone_value(s, heap), clone_value(s, heap)}};
    std::vector<std::vector<Value>> nested{{clone_value(s, heap)}, {}, {clone_value(s, heap)}};
    EXPECT_EQ(count_of(s), 7u);
    drop_with_heap(std::move(values), heap);
    EXPECT_EQ(count_of(s), 5u);
    drop_with_heap(std::move(pairs), heap);
    EXPECT_EQ(count_of(s), 3u);
    drop_with_heap(std::move(nested), heap);
    EXPECT_EQ(count_of(s), 1u);
    heap.release(s);
}

TEST(ReleaseTest, GuardsReleaseOnEveryExitUnlessTakenBack) {
    Heap heap;
    Value l = list_of(heap, {});
    auto early_return = [&](bool fail) -> std::optional<Value> {
        HeapGuard<Value> guard(clone_value(l, heap), heap);
        if (fail) return std::nullopt;
        return guard.take();
    };
    EXPECT_FALSE(early_return(true).has_value());
    EXPECT_EQ(count_of(l), 1u);
    std::optional<Value> kept = early_return(false);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(count_of(l), 2u);
    heap.release(*kept);
    {
        HeapGuard<std::vector<Value>> many({clone_value(l, heap), clone_value(l, heap)}, heap);
        EXPECT_EQ(count_of(l), 3u);
        HeapGuard<std::vector<Value>> moved(std::move(many));
    }
    EXPECT_EQ(count_of(l), 1u);
    heap.release(l);
}

}  // namespace
}  // namespace orvik
