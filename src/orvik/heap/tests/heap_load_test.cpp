#include "orvik/heap/load.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

constexpr uint8_t kBlack = 0, kGray = 1, kWhite = 2, kPurple = 3;

Heap finish_ok(HeapLoader& loader, uint64_t purple = 0, uint32_t allocations = 0) {
    auto heap = loader.finish(purple, allocations, std::nullopt, {});
    if (!heap) ADD_FAILURE() << heap.error();
    return std::move(*heap);
}

TEST(HeapLoadTest, VacantSlotsBecomeTheFreeListInAscendingOrder) {
    HeapLoader loader(ResourceTracker(), 4);
    loader.push_entry(1, 0, kBlack, Str{"zero", 0});
    loader.push_vacant();
    loader.push_entry(1, 0, kBlack, Str{"two", 0});
    loader.push_vacant();
    Heap heap = finish_ok(loader);
    EXPECT_EQ(heap.slot_count(), 4u);
    EXPECT_EQ(heap.entries().free_ids(), (std::vector<uint64_t>{1, 3}));
    EXPECT_FALSE(heap.is_live(HeapId(1)));
    // The highest vacant id is reused first.
    EXPECT_EQ(heap.allocate(Str{"a", 0}), HeapId(3));
    EXPECT_EQ(heap.allocate(Str{"b", 0}), HeapId(1));
    EXPECT_EQ(heap.allocate(Str{"c", 0}), HeapId(4));
    EXPECT_TRUE(heap.audit().empty());
}

TEST(HeapLoadTest, TransientColoursAreRefused) {
    for (uint8_t colour : {kGray, kWhite}) {
        SCOPED_TRACE(colour);
        HeapLoader loader(ResourceTracker(), 3);
        loader.push_entry(1, 0, kBlack, Str{"fine", 0});
        loader.push_entry(1, 0, colour, List{});
        loader.push_entry(1, 0, kPurple, List{});
        auto heap = loader.finish(1, 0, std::nullopt, {});
        ASSERT_FALSE(heap.has_value());
        EXPECT_EQ(heap.error(), "snapshot contains a transient GC color");
    }
}

TEST(HeapLoadTest, PurpleEntriesStayCandidatesAndTheCountFollowsTheColours) {
    // The saved purple count disagrees with the entries in both directions: the loaded heap's
    // count is the number of purple entries.
    for (uint64_t saved : {uint64_t{0}, uint64_t{1}, uint64_t{7}}) {
        SCOPED_TRACE(saved);
        HeapLoader loader(ResourceTracker(), 1);
        List self;
        self.items.push_back(Value::ref_unresolved(HeapId(0)));
        self.contains_refs = true;
        loader.push_entry(1, 0, kPurple, std::move(self));
        Heap heap = finish_ok(loader, saved, 0);
        EXPECT_EQ(heap.purple_count(), 1u);
        EXPECT_EQ(heap.get_entry(HeapId(0)).colour(), GcColour::Purple);
        EXPECT_EQ(heap.collect_garbage(), 1u);
        EXPECT_EQ(heap.live_count(), 0u);
        EXPECT_TRUE(heap.audit().empty());
    }
}

TEST(HeapLoadTest, RefsAreResolvedToTheirEntries) {
    HeapLoader loader(ResourceTracker(), 3);
    List l;
    l.items = {Value::integer(1), Value::ref_unresolved(HeapId(2))};
    l.contains_refs = true;
    loader.push_entry(1, 0, kBlack, std::move(l));
    loader.push_vacant();
    loader.push_entry(1, 0, kBlack, Str{"held by the list, a heap string", 0});
    Heap heap = finish_ok(loader);
    Value item = heap.get_entry(HeapId(0)).data<List>().items[1];
    EXPECT_EQ(item.entry(), &heap.get_entry(HeapId(2)));
    heap.dec_ref(HeapId(0));
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(HeapLoadTest, ReferencesToMissingEntriesAreRefused) {
    struct Case {
        const char* name;
        void (*fill)(HeapLoader&);
    } cases[] = {
        {"ref to a vacant slot",
         [](HeapLoader& l) {
             l.push_entry(1, 0, kBlack, Cell{Value::ref_unresolved(HeapId(1))});
             l.push_vacant();
         }},
        {"ref beyond the slots", [](HeapLoader& l) { l.push_entry(1, 0, kBlack, Cell{Value::ref_unresolved(HeapId(9))}); }},
        {"bare id beyond the slots", [](HeapLoader& l) { l.push_entry(1, 0, kBlack, ListIterator{HeapId(4), 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeapLoader loader(ResourceTracker(), 2);
        c.fill(loader);
        auto heap = loader.finish(0, 0, std::nullopt, {});
        ASSERT_FALSE(heap.has_value());
        EXPECT_EQ(heap.error(), "snapshot refers to a heap entry that does not exist");
    }
    HeapLoader loader(ResourceTracker(), 1);
    loader.push_vacant();
    EXPECT_FALSE(loader.finish(0, 0, HeapId(0), {}).has_value());
}

TEST(HeapLoadTest, IndexesAreRebuiltFromTheEntries) {
    HostIdentity ident{};
    ident[15] = 1;
    HeapLoader loader(ResourceTracker(), 7);
    loader.push_entry(1, 0, kBlack, ExtFunction{RcStr("fetch"), 0});
    loader.push_vacant();  // neither indexed nor refused
    loader.push_entry(1, 0, kBlack, ExtFunction{RcStr("fetch"), 1});
    loader.push_entry(1, 0, kBlack, HostClassType{RcStr("P"), ident, false, {}});
    Instance first;
    first.class_id = HeapId(3);
    first.identity = ident;
    loader.push_entry(1, 0, kBlack, std::move(first));
    Instance second;
    second.class_id = HeapId(3);
    second.identity = ident;
    loader.push_entry(1, 0, kBlack, std::move(second));
    loader.push_entry(1, 0, kBlack, ExtFunction{RcStr("other"), 0});
    Heap heap = finish_ok(loader);

    ASSERT_EQ(heap.function_index().size(), 2u);
    const auto& fetch = heap.function_index().find(std::string_view("fetch"))->second;
    EXPECT_EQ(fetch[0], HeapId(0));
    EXPECT_EQ(fetch[1], HeapId(2));
    EXPECT_EQ(heap.class_type_index().at(ident), HeapId(3));
    EXPECT_EQ(heap.identity_index().at(ident), HeapId(5));  // a higher id wins
    // The interned ext function is found again rather than duplicated.
    Value again = heap.intern_ext_function("fetch", 1);
    EXPECT_EQ(again.heap_id(), HeapId(2));
    heap.release(again);
}

TEST(HeapLoadTest, AFalseSlotCountPreparesAtMostOneMebibyte) {
    HeapLoader loader(ResourceTracker(), 1'000'000);
    Heap heap = finish_ok(loader);
    EXPECT_LE(heap.entries().chunk_count() * 256 * sizeof(HeapEntry), size_t{1} << 20);
    EXPECT_EQ(heap.entries().chunk_count(), 64u);
    EXPECT_EQ(heap.slot_count(), 0u);
}

TEST(HeapLoadTest, SavedAllocationCountCarriesOnAndSaturates) {
    HeapLoader loader(ResourceTracker(), 0);
    Heap heap = finish_ok(loader, 0, UINT32_MAX - 1);
    EXPECT_EQ(heap.allocations_since_gc(), UINT32_MAX - 1);
    for (int i = 0; i < 3; ++i) heap.release(testing::list_of(heap, {}));
    EXPECT_EQ(heap.allocations_since_gc(), UINT32_MAX);
}

}  // namespace
}  // namespace orvik
