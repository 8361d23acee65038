#include "orvik/heap/container_iterators.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

TEST(ContainerIterators, AnIteratorKeepsItsDictAliveUntilItIsReleased) {
    Heap heap;
    const Value dict = heap.allocate_value(Dict{});
    const Value iterator = new_dict_key_iterator(dict.heap_id(), 3, heap);
    EXPECT_EQ(testing::count_of(dict), 2u);
    EXPECT_EQ(testing::count_of(iterator), 1u);
    const DictKeyIterator& record = iterator.entry()->data<DictKeyIterator>();
    EXPECT_EQ(record.dict, dict.heap_id());
    EXPECT_EQ(record.position, 0u);
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(record.bound, 3u);
    EXPECT_EQ(record.step_state, 0u);

    const HeapId dict_id = dict.heap_id();
    heap.release(dict);
    EXPECT_TRUE(heap.is_live(dict_id));
    heap.release(iterator);
    EXPECT_FALSE(heap.is_live(dict_id));
    EXPECT_TRUE(heap.audit().empty());
}

TEST(ContainerIterators, ASetIteratorRecordsWhetherItsSetIsFrozen) {
    Heap heap;
    for (bool frozen : {false, true}) {
        const Value set = frozen ? heap.allocate_value(FrozenSet{}) : heap.allocate_value(Set{});
        const Value iterator = new_set_iterator(frozen, set.heap_id(), 5, heap);
        const SetIterator& record = iterator.entry()->data<SetIterator>();
        EXPECT_EQ(record.frozen, frozen ? 1u : 0u);
        EXPECT_EQ(record.set, set.heap_id());
        EXPECT_EQ(record.size, 5u);
        EXPECT_EQ(record.bound, 5u);
        EXPECT_EQ(testing::count_of(set), 2u);
        heap.release(iterator);
        EXPECT_EQ(testing::count_of(set), 1u);
        heap.release(set);
    }
    EXPECT_TRUE(heap.audit().empty());
}

}  // namespace
}  // namespace orvik
