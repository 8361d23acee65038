#include "orvik/heap/stable_heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik {
namespace {

// An element that records its own destruction, so drop order and counts can be checked.
struct Tracked {
    int value = 0;
    std::vector<int>* dropped = nullptr;
    Tracked(int v, std::vector<int>* d) : value(v), dropped(d) {}
    Tracked(Tracked&& o) noexcept : value(o.value), dropped(std::exchange(o.dropped, nullptr)) {}
    ~Tracked() {
        if (dropped) dropped->push_back(value);
    }
};

TEST(StableHeapTest, ChunksHold256ElementsAndNeverMove) {
    StableHeap<std::string> arena;
    std::vector<const std::string*> addresses;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(arena.insert(std::to_string(i)), static_cast<uint64_t>(i));
        addresses.push_back(&arena.get(i));
    }
    EXPECT_EQ(arena.chunk_count(), 1u);
    EXPECT_EQ(arena.insert("next"), 256u);  // chunk 1, position 0
    EXPECT_EQ(arena.chunk_count(), 2u);
    EXPECT_EQ(&arena.get(256), arena.slot_ptr(256));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(&arena.get(i), addresses[i]);
        EXPECT_EQ(arena.get(i), std::to_string(i));
    }
    EXPECT_EQ(arena.count(), 257u);
}

TEST(StableHeapTest, FreedIdsAreReusedLastFirst) {
    StableHeap<int> arena;
    for (int i = 0; i < 10; ++i) arena.insert(int{i});
    arena.push_free(3);
    arena.push_free(7);
    EXPECT_EQ(arena.insert(70), 7u);
    EXPECT_EQ(arena.insert(30), 3u);
    EXPECT_EQ(arena.insert(100), 10u);
    EXPECT_EQ(arena.get(7), 70);
    EXPECT_EQ(arena.get(3), 30);
}

TEST(StableHeapTest, WithCapacityPreallocatesChunks) {
    struct Case {
        uint64_t n;
        size_t chunks;
    } cases[] = {{0, 0}, {1, 1}, {256, 1}, {257, 2}, {1000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        auto arena = StableHeap<uint64_t>::with_capacity(c.n);
        EXPECT_EQ(arena.chunk_count(), c.chunks);
        EXPECT_EQ(arena.count(), 0u);
        // Filling the preallocated room adds no chunk.
        for (uint64_t i = 0; i < c.n; ++i) arena.insert(uint64_t{i});
        EXPECT_EQ(arena.chunk_count(), c.chunks);
    }
}

TEST(StableHeapTest, DropReleasesEveryElementOnce) {
    std::vector<int> dropped;
    {
        StableHeap<Tracked> arena;
        for (int i = 0; i < 300; ++i) arena.insert(Tracked(i, &dropped));
        EXPECT_TRUE(dropped.empty());
    }
    ASSERT_EQ(dropped.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(dropped[i], i);
}

TEST(StableHeapTest, ReplacingAReusedSlotReleasesTheOldElement) {
    std::vector<int> dropped;
    StableHeap<Tracked> arena;
    arena.insert(Tracked(1, &dropped));
    arena.insert(Tracked(2, &dropped));
    arena.push_free(0);
    EXPECT_EQ(arena.insert(Tracked(3, &dropped)), 0u);
    EXPECT_EQ(dropped, std::vector<int>{1});
    EXPECT_EQ(arena.get(0).value, 3);
}

TEST(StableHeapDeathTest, OutOfRangeIdsStopTheWorker) {
    StableHeap<int> arena;
    arena.insert(1);
    EXPECT_DEATH(arena.get(1), "StableHeap::get - HeapId\\(1\\) out of bounds");
    EXPECT_DEATH(arena.entry(5), "StableHeap::entry - HeapId\\(5\\) out of bounds");
}

}  // namespace
}  // namespace orvik
