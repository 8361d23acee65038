#include "orvik/heap/heap.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

using testing::count_of;
using testing::colour_of;
using testing::list_of;
using testing::str_of;

TEST(HeapTest, NewEntriesStartWithOneCountBlackAndNoReaders) {
    Heap heap;
    HeapId id = heap.allocate(Tuple{});
    EXPECT_EQ(id, HeapId(0));
    HeapEntry& e = heap.get_entry(id);
    EXPECT_EQ(e.refcount, 1u);
    EXPECT_EQ(e.readers, 0u);
    EXPECT_EQ(e.colour(), GcColour::Black);
    EXPECT_EQ(e.kind(), HeapKind::Tuple);
}

TEST(HeapTest, CloneAddsOneCountAndReleaseTakesItBack) {
    Heap heap;
    Value s = str_of(heap, "a string longer than fifteen");
    heap.inc_ref(s.heap_id());
    heap.inc_ref(s.heap_id());
    EXPECT_EQ(count_of(s), 3u);
    Value copy = clone_value(s, heap);
    EXPECT_EQ(count_of(s), 4u);
    EXPECT_TRUE(same_bits(copy, s));
    for (int i = 0; i < 4; ++i) heap.release(s);
    EXPECT_FALSE(heap.is_live(s.heap_id()));
    // Immediates are copied as plain data and released as nothing.
    Value i = clone_value(Value::integer(5), heap);
    EXPECT_EQ(i.as_int(), 5);
    heap.release(i);
}

TEST(HeapTest, FreeingAListReusesIdsInReverseChildOrder) {
    Heap heap;
    Value s1 = str_of(heap, "first heap string ....");
    Value s2 = str_of(heap, "second heap string ...");
    Value s3 = str_of(heap, "third heap string ....");
    Value list = list_of(heap, {s1, s2, s3});  // the list takes over the three counts
    heap.release(list);
    EXPECT_EQ(heap.live_count(), 0u);
    // The list's id went onto the free list first, then the strings' in reverse storage order.
    EXPECT_EQ(heap.allocate(Str{"a", 0}), s1.heap_id());
    EXPECT_EQ(heap.allocate(Str{"b", 0}), s2.heap_id());
    EXPECT_EQ(heap.allocate(Str{"c", 0}), s3.heap_id());
    EXPECT_EQ(heap.allocate(Str{"d", 0}), list.heap_id());
    EXPECT_EQ(heap.allocate(Str{"e", 0}), HeapId(4));
}

TEST(HeapTest, NonFinalReleaseOfACandidateMarksItPurpleOnce) {
    Heap heap;
    Value list = list_of(heap, {});
    heap.inc_ref(list.heap_id());
    heap.inc_ref(list.heap_id());
    heap.release(list);
    EXPECT_EQ(colour_of(list), GcColour::Purple);
    EXPECT_EQ(heap.purple_count(), 1u);
    heap.release(list);
    EXPECT_EQ(heap.purple_count(), 1u);
    // The last release of a purple entry takes it out of the count.
    heap.release(list);
    EXPECT_EQ(heap.purple_count(), 0u);
    EXPECT_FALSE(heap.is_live(list.heap_id()));
}

TEST(HeapTest, OnlyCycleCandidatesAreMarkedAndCounted) {
    Heap heap;
    Value s = str_of(heap, "not a candidate, never purple");
    EXPECT_EQ(heap.allocations_since_gc(), 0u);
    heap.inc_ref(s.heap_id());
    heap.release(s);
    EXPECT_EQ(colour_of(s), GcColour::Black);
    EXPECT_EQ(heap.purple_count(), 0u);
    heap.release(s);

    struct Case {
        const char* name;
        Value value;
        bool candidate;
    };
    Value x = heap.allocate_value(Exception{});
    Value chained = heap.allocate_value(Exception{});
    chained.entry()->data<Exception>().exc.chain = std::make_unique<ExceptionChain>();
    chained.entry()->data<Exception>().exc.chain->context = heap.allocate(Exception{});
    const Case cases[] = {
        {"list", list_of(heap, {}), true},
        {"dict", heap.allocate_value(Dict{}), true},
        {"cell", heap.allocate_value(Cell{}), true},
        {"count iterator", heap.allocate_value(Itertools{itertools::Count{}}), false},
        {"chain iterator", heap.allocate_value(Itertools{itertools::Chain{}}), true},
        {"repeat iterator", heap.allocate_value(Itertools{itertools::Repeat{}}), true},
        {"walk generator", heap.allocate_value(DirScan{2, Value::none(), {}, Value::none(), nullptr}), true},
        {"dir entry", heap.allocate_value(DirScan{3, Value::none(), {}, Value::none(), nullptr}), false},
        {"scandir iterator", heap.allocate_value(DirScan{4, Value::none(), {}, Value::none(), nullptr}), false},
        {"date time", heap.allocate_value(DateTime{}), false},
        {"context manager", heap.allocate_value(DecimalContextManager{heap.allocate(DecimalContext{}), {}}), false},
        {"plain exception", x, false},
        {"chained exception", chained, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = heap.purple_count();
        heap.inc_ref(c.value.heap_id());
        heap.release(c.value);
        EXPECT_EQ(heap.purple_count(), before + (c.candidate ? 1 : 0));
        EXPECT_EQ(colour_of(c.value) == GcColour::Purple, c.candidate);
    }
    // Six allocations above were candidates when made (list, dict, cell, chain and repeat
    // iterators, walk generator); the chained exception got its chain after it was allocated.
    EXPECT_EQ(heap.allocations_since_gc(), 6u);
    for (const Case& c : cases) heap.release(c.value);
    EXPECT_EQ(heap.live_count(), 0u);
    EXPECT_EQ(heap.purple_count(), 0u);
}

TEST(HeapTest, TimezoneUtcIsSharedAndKeepsItsOwnCount) {
    Heap heap;
    Value a = heap.timezone_utc();
    Value b = heap.timezone_utc();
    EXPECT_EQ(a.heap_id(), b.heap_id());
    EXPECT_EQ(count_of(a), 3u);
    EXPECT_EQ(a.entry()->data<TimeZone>().offset_seconds, 0);
    EXPECT_FALSE(a.entry()->data<TimeZone>().name.has_value());
    heap.release(a);
    heap.release(b);
    EXPECT_TRUE(heap.is_live(*heap.timezone_utc_id()));
}

TEST(HeapTest, ExtFunctionsAreInternedByNameAndFlag) {
    Heap heap;
    Value a = heap.intern_ext_function("fetch", 0);
    Value b = heap.intern_ext_function("fetch", 0);
    Value c = heap.intern_ext_function("fetch", 1);
    EXPECT_EQ(a.heap_id(), b.heap_id());
    EXPECT_NE(a.heap_id(), c.heap_id());
    EXPECT_EQ(count_of(a), 2u);  // the index itself holds no count
    ASSERT_EQ(heap.function_index().size(), 1u);
    const auto& slots = heap.function_index().begin()->second;
    EXPECT_EQ(slots[0], a.heap_id());
    EXPECT_EQ(slots[1], c.heap_id());
    EXPECT_TRUE(a.entry()->data<ExtFunction>().name.shares_with(heap.function_index().begin()->first));

    // Freeing clears the slot; freeing both removes the name.
    heap.release(a);
    heap.release(b);
    EXPECT_FALSE(heap.function_index().begin()->second[0].has_value());
    Value again = heap.intern_ext_function("fetch", 0);
    EXPECT_EQ(count_of(again), 1u);
    heap.release(again);
    heap.release(c);
    EXPECT_TRUE(heap.function_index().empty());
}

TEST(HeapTest, IdentityIndexEntriesGoWithTheirObjects) {
    Heap heap;
    HostIdentity ident{};
    ident[0] = 0xAB;
    Value cls = heap.allocate_value(HostClassType{RcStr("Point"), ident, false, {}});
    heap.index_class_type(ident, cls.heap_id());
    Instance inst;
    inst.class_id = cls.heap_id();
    heap.inc_ref(cls.heap_id());
    inst.identity = ident;
    Value obj = heap.allocate_value(std::move(inst));
    heap.index_identity(ident, obj.heap_id());

    // An index entry that maps to another object is left alone.
    Instance other;
    other.class_id = cls.heap_id();
    heap.inc_ref(cls.heap_id());
    other.identity = ident;
    Value stranger = heap.allocate_value(std::move(other));
    heap.release(stranger);
    EXPECT_EQ(heap.identity_index().at(ident), obj.heap_id());

    heap.release(obj);
    EXPECT_TRUE(heap.identity_index().empty());
    EXPECT_EQ(heap.class_type_index().size(), 1u);
    heap.release(cls);
    EXPECT_TRUE(heap.class_type_index().empty());
}

TEST(HeapTest, ReaderViewsCountWhileTheyLive) {
    Heap heap;
    Value list = list_of(heap, {Value::integer(1)});
    {
        HeapView view = heap.view(list.heap_id());
        EXPECT_EQ(list.entry()->readers, 1u);
        HeapView second = heap.view(list);
        EXPECT_EQ(list.entry()->readers, 2u);
        EXPECT_EQ(view.allocated<List>().items.size(), 1u);
    }
    EXPECT_EQ(list.entry()->readers, 0u);
    heap.release(list);
}

TEST(HeapTest, FreeingANestedListMillionsDeepUsesNoRecursion) {
    Heap heap;
    Value inner = list_of(heap, {});
    for (int i = 0; i < 1'000'000; ++i) inner = list_of(heap, {inner});
    EXPECT_EQ(heap.live_count(), 1'000'001u);
    heap.release(inner);
    EXPECT_EQ(heap.live_count(), 0u);
    EXPECT_TRUE(heap.audit().empty());
}

TEST(HeapTest, ReleasingManyRefsToOneListLowersItsCountByThatMany) {
    Heap heap;
    Value target = list_of(heap, {});
    std::vector<Value> refs;
    for (int i = 0; i < 1000; ++i) refs.push_back(clone_value(target, heap));
    EXPECT_EQ(count_of(target), 1001u);
    Value holder = list_of(heap, std::move(refs));
    heap.release(holder);
    EXPECT_EQ(count_of(target), 1u);
    heap.release(target);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(HeapTest, ContainersWithTheFlagClearAreNotScanned) {
    Heap heap;
    Value s = str_of(heap, "held but not reported ......");
    // A list whose flag is clear is taken at its word: its items are not looked at.
    Value list = heap.allocate_value(List{{s}, false});
    heap.inc_ref(s.heap_id());
    heap.release(list);
    EXPECT_EQ(count_of(s), 2u);
    heap.release(s);
    heap.release(s);
}

TEST(HeapDeathTest, BrokenCountsStopTheWorkerWithTheirMessage) {
    EXPECT_DEATH(
        {
            Heap heap;
            Value s = str_of(heap, "freed before it is cloned ...");
            heap.release(s);
            clone_value(s, heap);
        },
        "HeapEntries::get - data already freed");
    EXPECT_DEATH(
        {
            Heap heap;
            Value s = str_of(heap, "freed before it is released ..");
            heap.release(s);
            heap.release(s);
        },
        "HeapPtr::entry: slot has been freed");
    EXPECT_DEATH(
        {
            Heap heap;
            heap.dec_ref(HeapId(3));
        },
        "HeapReader::read_ptr - id out of bounds");
    EXPECT_DEATH(
        {
            Heap heap;
            heap.inc_ref(HeapId(0));
        },
        "StableHeap::get - HeapId\\(0\\) out of bounds");
    EXPECT_DEATH(
        {
            Heap heap;
            for (int i = 0; i < 7; ++i) heap.allocate(Str{"x", 0});
            Value l = list_of(heap, {});
            HeapView view = heap.view(l.heap_id());
            heap.release(l);
        },
        "Heap::dec_ref: cannot free HeapId\\(7\\) with 1 active reader\\(s\\)");
    EXPECT_DEATH(
        {
            Heap heap;
            HeapView view = heap.view(heap.allocate(Str{"x", 0}));
            view.allocated<List>();
        },
        "internal error: entered unreachable code: allocated payload has its registered type");
}

}  // namespace
}  // namespace orvik

#include <map>

namespace orvik {
namespace {

TEST(HeapTest, ModulesAreFoundByNameWithANewReference) {
    Heap heap;
    Value m = heap.allocate_value(Module{});
    std::map<std::string, HeapId, std::less<>> modules{{"json", m.heap_id()}};
    std::optional<Value> hit = find_module_by_name(modules, "json", heap);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->heap_id(), m.heap_id());
    EXPECT_EQ(testing::count_of(m), 2u);
    EXPECT_FALSE(find_module_by_name(modules, "jso", heap).has_value());
    EXPECT_FALSE(find_module_by_name(modules, "json5", heap).has_value());
    heap.release(*hit);
    heap.release(m);
}

}  // namespace
}  // namespace orvik
