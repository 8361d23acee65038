// Native iteration: the cadence at which a `ValueIter` meets the run's limits, the remaining-length
// estimates of the iterator kinds, and the list and tuple cursors over sequences that change
// under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/builtins/iteration.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/runtime/resource.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/types/range.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"

namespace orvik {
namespace {

uint64_t g_meter_reads = 0;
uint64_t g_in_use = 0;
uint64_t counting_meter() noexcept {
    ++g_meter_reads;
    return g_in_use;
}

class ValueIterTest : public testing::CallFixture {
protected:
    ~ValueIterTest() override { set_memory_meter(nullptr); }

    Value list_of(int n) {
        std::vector<Value> items;
        for (int i = 0; i < n; ++i) items.push_back(Value::integer(i));
        return allocate_list(std::move(items), heap);
    }

    Value iterator_of(Value iterable) {
        std::expected<Value, RunError> it = py_iter(*vm, iterable);
        EXPECT_TRUE(it.has_value());
        return *it;
    }

    // Steps `iter` to its end; the number of items.
    int drain(ValueIter& iter) {
        int n = 0;
        for (;;) {
            auto item = iter.next();
            EXPECT_TRUE(item.has_value());
            if (!item || !*item) return n;
            heap.release(**item);
            ++n;
        }
    }
};

TEST_F(ValueIterTest, TheLimitsAreReadBeforeEvery64thStep) {
    set_memory_meter(counting_meter);
    heap.tracker().limits.max_memory = 1u << 30;
    // 62 items take 63 steps (no check), 63 items take 64 (one check), 127 items 128 (two).
    for (auto [items, reads] : {std::pair{62, 0u}, std::pair{63, 1u}, std::pair{127, 2u}}) {
        SCOPED_TRACE(items);
        const Value list = list_of(items);
        const Value it = iterator_of(list);
        g_meter_reads = 0;
        {
            ValueIter iter(*vm, it);
            EXPECT_EQ(drain(iter), items);
        }
        EXPECT_EQ(g_meter_reads, reads);
        heap.release(it);
        heap.release(list);
    }
}

TEST_F(ValueIterTest, APassedMemoryLimitStopsTheStepBeforeItAdvances) {
    set_memory_meter(counting_meter);
    heap.tracker().limits.max_memory = 1000;
    g_in_use = 0;
    const Value list = list_of(100);
    const Value it = iterator_of(list);
    {
        ValueIter iter(*vm, it);
        for (int i = 0; i < 63; ++i) heap.release(**iter.next());
        g_in_use = 5000;
        auto refused = iter.next();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().exc_type(), ExcType::MemoryError);
        EXPECT_FALSE(refused.error().is_catchable());
        EXPECT_EQ(it.entry()->data<ListIterator>().position, 63u);
    }
    heap.release(it);
    heap.release(list);
    g_in_use = 0;
}

TEST_F(ValueIterTest, AnIterationRaisesTheReaderCountOfItsIterator) {
    const Value list = list_of(3);
    const Value it = iterator_of(list);
    {
        ValueIter iter(*vm, it);
        EXPECT_EQ(it.entry()->readers, 1u);
    }
    EXPECT_EQ(it.entry()->readers, 0u);
    heap.release(it);
    heap.release(list);
}

TEST_F(ValueIterTest, LengthHintsByKind) {
    struct Case {
        const char* name;
        Value iterable;
        int steps_first;
        uint64_t hint;
    };
    Set set;
    for (int i = 0; i < 4; ++i) set.table.push_new(SetEntry{Value::integer(i), static_cast<uint64_t>(~i)});
    const Case cases[] = {
        {"list after one step", list_of(5), 1, 4},
        {"list at its end", list_of(2), 2, 0},
        {"str counts characters", str_value_from_slice("h\xc3\xa9llo", heap), 1, 4},
        {"range", heap.allocate_value(Range{0, 10, 3}), 1, 3},
        {"tuple", tuple({Value::integer(1), Value::integer(2), Value::integer(3)}), 0, 3},
        {"dict keys", dict({{str("a"), Value::integer(1)}, {str("b"), Value::integer(2)}}), 1, 1},
        {"set", heap.allocate_value(std::move(set)), 1, 3},
        {"bytes", heap.allocate_value(Bytes{"abc", 0}), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value it = iterator_of(c.iterable);
        {
            ValueIter iter(*vm, it);
            for (int i = 0; i < c.steps_first; ++i) heap.release(**iter.next());
            EXPECT_EQ(iter.length_hint(), c.hint);
        }
        heap.release(it);
        heap.release(c.iterable);
    }
    // Not a heap iterator, and a list emptied under its iterator: 0, never negative.
    EXPECT_EQ(ValueIter(*vm, Value::integer(5)).length_hint(), 0u);
    const Value list = list_of(4);
    const Value it = iterator_of(list);
    {
        ValueIter iter(*vm, it);
        heap.release(**iter.next());
        heap.release(**iter.next());
        for (const Value& v : list.entry()->data<List>().items) heap.release(v);
        list.entry()->data<List>().items.clear();
        EXPECT_EQ(iter.length_hint(), 0u);
    }
    heap.release(it);
    heap.release(list);
}

TEST_F(ValueIterTest, CursorsReadTheLengthAtEveryStep) {
    const Value list = list_of(3);
    std::vector<int64_t> seen;
    {
        ListCursor cursor(*vm, list);
        for (;;) {
            auto item = cursor.next();
            ASSERT_TRUE(item.has_value());
            if (!*item) break;
            seen.push_back((*item)->as_int());
            // The list grows while it is walked, up to 5 items.
            List& l = list.entry()->data<List>();
            if (l.items.size() < 5) l.items.push_back(Value::integer(10 + static_cast<int64_t>(l.items.size())));
        }
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 13, 14}));
    seen.clear();
    {
        ListCursor cursor(*vm, list);
        heap.release(**cursor.next());
        list.entry()->data<List>().items.resize(2);  // immediates: nothing to release
        auto second = cursor.next();
        ASSERT_TRUE(second.has_value() && second->has_value());
        EXPECT_EQ((*second)->as_int(), 1);
        EXPECT_FALSE(cursor.next()->has_value());
    }
    heap.release(list);
    // A cursor lends its item: the one count it holds goes at the next step or with the cursor.
    const Value inner = list_of(1);
    const Value outer = tuple({clone_value(inner, heap)});
    {
        TupleCursor cursor(*vm, outer);
        auto item = cursor.next();
        ASSERT_TRUE(item.has_value() && item->has_value());
        EXPECT_EQ(inner.entry()->refcount, 3u);
    }
    EXPECT_EQ(inner.entry()->refcount, 2u);
    heap.release(outer);
    heap.release(inner);
}

}  // namespace
}  // namespace orvik
