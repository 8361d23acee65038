#include "orvik/types/table_copy.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap.h"
#include "orvik/runtime/resource.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

class TableCopyTest : public ::testing::Test {
protected:
    ~TableCopyTest() override { EXPECT_EQ(heap.live_count(), 0u); }
    // A set of `n` list objects (hash = position), every third one removed.
    SetStorage set_with_holes(size_t n) {
        SetStorage s;
        for (size_t i = 0; i < n; ++i) {
            if (i % 3 == 1) {
                s.push_new(SetEntry{Value::integer(static_cast<int64_t>(i)), i + 100});
                s.remove_at(i);
                continue;
            }
            s.push_new(SetEntry{heap.allocate_value(List{}), i});
        }
        return s;
    }
    void release(SetStorage& s) {
        for (const SetEntry& e : s.entries) heap.release(e.value);
    }
    Heap heap;
};

TEST_F(TableCopyTest, CopiesLiveEntriesInOrderWithTheirHashes) {
    SetStorage source = set_with_holes(10);
    auto copy = clone_checked(source, heap);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->entries.size(), source.live_count());
    EXPECT_EQ(copy->live_count(), source.live_count());
    size_t j = 0;
    for (const SetEntry& e : source.entries) {
        if (e.removed()) continue;
        EXPECT_EQ(copy->entries[j].value.heap_id(), e.value.heap_id());
        EXPECT_EQ(copy->entries[j].hash, e.hash);
        EXPECT_EQ(e.value.entry()->refcount, 2u);
        ++j;
    }
    release(*copy);
    release(source);

    DictStorage dict;
    dict.append_new(Value::integer(1), heap.allocate_value(List{}), 11);
    dict.append_new(Value::integer(5), Value::integer(5), 5);
    dict.remove_at(1);
    dict.append_new(heap.allocate_value(List{}), Value::integer(2), 22);
    auto d = clone_checked(dict, heap);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->entries.size(), 2u);
    EXPECT_EQ(d->entries[1].hash, 22u);
    EXPECT_EQ(d->entries[1].key.entry()->refcount, 2u);
    for (DictStorage* t : {&dict, &*d}) {
        for (const DictEntry& e : t->entries) {
            heap.release(e.key);
            heap.release(e.value);
        }
    }
    // An empty source gives an empty table with no entry vector.
    auto empty = clone_checked(SetStorage{}, heap);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->entries.capacity(), 0u);
}

TEST_F(TableCopyTest, MemoryLimitIsCheckedBeforeAnything) {
    EXPECT_EQ(table_copy_estimate(10, 48), 512u);
    EXPECT_EQ(table_copy_estimate(UINT64_MAX / 2, 64), UINT64_MAX);
    SetStorage source = set_with_holes(9);  // 6 live: 6 x 48 + 32 = 320 bytes
    testing::FakeMemoryMeter meter;
    meter.in_use = 1000;
    heap.tracker().limits.max_memory = 1319;
    auto refused = clone_checked(source, heap);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), RunError::Kind::UncatchableExc);
    EXPECT_EQ(refused.error().exc_type(), ExcType::MemoryError);
    EXPECT_EQ(refused.error().message(), "memory limit exceeded: 1320 bytes > 1319 bytes");
    for (const SetEntry& e : source.entries) {
        if (!e.removed()) {
            EXPECT_EQ(e.value.entry()->refcount, 1u);
        }
    }
    heap.tracker().limits.max_memory = 1320;
    auto fits = clone_checked(source, heap);
    ASSERT_TRUE(fits);
    release(*fits);
    release(source);
}

TEST_F(TableCopyTest, TimeLimitStopsALongCopyEveryLive64Entries) {
    ResourceTracker& t = heap.tracker();
    testing::ManualClock clock(t);
    t.limits.max_turn_duration = Duration::from_nanos(1000);
    t.start_clock();
    clock.now += 5000;  // already past the limit
    clock.readings = 0;

    DictStorage small;  // 63 entries: the walk never reaches a check
    for (int i = 0; i < 63; ++i) small.append_new(Value::integer(i), heap.allocate_value(List{}), i);
    auto done = clone_checked(small, heap);
    ASSERT_TRUE(done);
    EXPECT_EQ(clock.readings, 0u);

    DictStorage big;
    for (int i = 0; i < 64; ++i) big.append_new(Value::integer(i), heap.allocate_value(List{}), i);
    auto stopped = clone_checked(big, heap);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().exc_type(), ExcType::TimeoutError);
    EXPECT_EQ(stopped.error().kind(), RunError::Kind::UncatchableExc);
    // The 63 clones made before the check were released with the partial table.
    for (const DictEntry& e : big.entries) EXPECT_EQ(e.value.entry()->refcount, 1u);
    t.stop_clock();
    for (DictStorage* d : {&small, &*done, &big}) {
        for (const DictEntry& e : d->entries) heap.release(e.value);
    }
}

}  // namespace
}  // namespace orvik
