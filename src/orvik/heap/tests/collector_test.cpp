#include <gtest/gtest.h>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

using testing::colour_of;
using testing::count_of;
using testing::list_of;
using testing::list_push;
using testing::str_of;

TEST(CollectorTest, NothingPurpleMeansNothingToDo) {
    Heap heap;
    Value l = list_of(heap, {});
    EXPECT_EQ(heap.collect_garbage(), 0u);
    heap.release(l);
}

TEST(CollectorTest, TwoListsHoldingEachOtherAreFreedTogether) {
    Heap heap;
    testing::released_two_cycle(heap);
    EXPECT_EQ(heap.live_count(), 2u);  // reference counting alone cannot free a cycle
    EXPECT_EQ(heap.purple_count(), 2u);
    EXPECT_EQ(heap.collect_garbage(), 2u);
    EXPECT_EQ(heap.live_count(), 0u);
    EXPECT_EQ(heap.purple_count(), 0u);
    EXPECT_EQ(heap.allocations_since_gc(), 0u);
    EXPECT_TRUE(heap.audit().empty());
}

TEST(CollectorTest, ASelfReferencingListSurvivesWhileHeldAndIsFreedAfter) {
    Heap heap;
    Value l = list_of(heap, {});
    list_push(heap, l, l);
    heap.inc_ref(l.heap_id());  // a live local
    heap.release(l);            // purple, count 2
    EXPECT_EQ(colour_of(l), GcColour::Purple);
    EXPECT_EQ(heap.collect_garbage(), 0u);
    EXPECT_EQ(colour_of(l), GcColour::Black);
    EXPECT_EQ(count_of(l), 2u);

    heap.release(l);  // the local goes: only the self reference is left
    EXPECT_EQ(count_of(l), 1u);
    EXPECT_EQ(heap.collect_garbage(), 1u);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(CollectorTest, GarbageReachableFromLiveDataIsRestored) {
    Heap heap;
    // live -> a <-> b, plus a heap string held by b. a is purple; the collection must find a
    // and b live through `live` and give every count back.
    Value live = list_of(heap, {});
    Value a = list_of(heap, {});
    Value b = list_of(heap, {});
    Value s = str_of(heap, "kept alive through the cycle");
    list_push(heap, live, a);
    list_push(heap, a, b);
    list_push(heap, b, a);
    list_push(heap, b, s);
    heap.release(a);
    heap.release(b);
    heap.release(s);
    const uint64_t counts[] = {count_of(live), count_of(a), count_of(b), count_of(s)};
    EXPECT_EQ(heap.collect_garbage(), 0u);
    EXPECT_EQ(count_of(live), counts[0]);
    EXPECT_EQ(count_of(a), counts[1]);
    EXPECT_EQ(count_of(b), counts[2]);
    EXPECT_EQ(count_of(s), counts[3]);
    for (Value v : {live, a, b, s}) EXPECT_EQ(colour_of(v), GcColour::Black);
    heap.release(live);
    EXPECT_EQ(heap.collect_garbage(), 3u);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(CollectorTest, EntriesWithReadersAreLive) {
    Heap heap;
    auto [a, b] = testing::released_two_cycle(heap);
    {
        // A view on the purple root: it is set black and skipped.
        HeapView view = heap.view(a.heap_id());
        EXPECT_EQ(heap.collect_garbage(), 0u);
        EXPECT_EQ(colour_of(a), GcColour::Black);
        EXPECT_EQ(heap.live_count(), 2u);
    }
    // Make a purple again and hold a view on b, which is not a root.
    heap.inc_ref(a.heap_id());
    heap.release(a);
    {
        HeapView view = heap.view(b.heap_id());
        // b is reached from a with a zero count after trial deletion, but its reader keeps it
        // and everything it reaches alive.
        EXPECT_EQ(heap.collect_garbage(), 0u);
        EXPECT_EQ(colour_of(a), GcColour::Black);
        EXPECT_EQ(colour_of(b), GcColour::Black);
        EXPECT_EQ(count_of(a), 1u);
        EXPECT_EQ(count_of(b), 1u);
    }
    heap.inc_ref(a.heap_id());
    heap.release(a);
    EXPECT_EQ(heap.collect_garbage(), 2u);
}

TEST(CollectorTest, RemovedDictEntriesAreSkipped) {
    Heap heap;
    Value d = heap.allocate_value(Dict{});
    Value k = str_of(heap, "a key of more than fifteen");
    Dict& dict = d.entry()->data<Dict>();
    dict.contains_refs = true;
    dict.table.append_new(clone_value(k, heap), clone_value(d, heap), 1);
    // A removed entry: its key is Undefined and it holds no reference.
    dict.table.append_new(Value::integer(7), Value::integer(8), 2);
    dict.table.remove_at(1);
    heap.release(k);
    heap.release(d);
    EXPECT_EQ(heap.collect_garbage(), 2u);
    EXPECT_EQ(heap.live_count(), 0u);
}

// Each case builds a self cycle through one kind and checks that the collector frees it.
TEST(CollectorTest, CyclesThroughEveryHoldingKindAreCollected) {
    struct Case {
        const char* name;
        // Builds an object owning `target` (a counted ref) and returns the object.
        Value (*make)(Heap&, Value target);
    };
    const Case cases[] = {
        {"cell", [](Heap& h, Value t) { return h.allocate_value(Cell{t}); }},
        {"bound method", [](Heap& h, Value t) { return h.allocate_value(BoundMethod{t, Value::none()}); }},
        {"generic alias origin",
         [](Heap& h, Value t) { return h.allocate_value(GenericAlias{t, Value::none()}); }},
        {"generic alias args", [](Heap& h, Value t) { return h.allocate_value(GenericAlias{Value::none(), t}); }},
        {"union", [](Heap& h, Value t) { return h.allocate_value(Union{t}); }},
        {"tuple", [](Heap& h, Value t) {
             Value items[] = {Value::integer(1), Value::integer(2), t};
             return h.allocate_value(Tuple(items));
         }},
        {"small tuple", [](Heap& h, Value t) {
             Value items[] = {t};
             return h.allocate_value(Tuple(items));
         }},
        {"partial keyword", [](Heap& h, Value t) {
             Partial p;
             p.kwargs.push_back({Value::intern_string(StringId(120)), t});
             return h.allocate_value(std::move(p));
         }},
        {"deque wrapped", [](Heap& h, Value t) {
             Deque d;
             d.buffer = {t, Value::integer(0), Value::integer(9)};
             d.head = 2;
             d.len = 2;
             d.contains_refs = true;
             return h.allocate_value(std::move(d));
         }},
        {"named tuple item", [](Heap& h, Value t) {
             NamedTuple n = NamedTuple::make(RcStr("P"), {StringId(120), StringId(121)}, {Value::integer(1), t});
             n.contains_refs = true;
             return h.allocate_value(std::move(n));
         }},
        {"named tuple class default", [](Heap& h, Value t) {
             NamedTupleClass c;
             c.name = RcStr("P");
             c.field_names = {StringId(120)};
             c.defaults = {t};
             c.contains_refs = true;
             return h.allocate_value(std::move(c));
         }},
        {"named tuple class module", [](Heap& h, Value t) {
             NamedTupleClass c;
             c.name = RcStr("P");
             c.module = t;
             c.contains_refs = true;
             return h.allocate_value(std::move(c));
         }},
        {"set", [](Heap& h, Value t) {
             Set s;
             s.table.push_new(SetEntry{t, 5});
             return h.allocate_value(std::move(s));
         }},
        {"instance attribute", [](Heap& h, Value t) {
             Instance inst;
             inst.class_id = h.allocate(Class{});
             inst.attrs.append_new(Value::intern_string(StringId(120)), t, 1);
             return h.allocate_value(std::move(inst));
         }},
        {"closure cell", [](Heap& h, Value t) {
             Closure c;
             c.cells.push_back(h.allocate(Cell{t}));
             return h.allocate_value(std::move(c));
         }},
        {"lru cache", [](Heap& h, Value t) {
             LruCache c;
             c.wrapped = t;
             return h.allocate_value(std::move(c));
         }},
        {"chain argument", [](Heap& h, Value t) {
             Itertools::State s(std::in_place_type<itertools::Chain>);
             std::get<itertools::ChainArgs>(std::get<itertools::Chain>(s).sources).iterables.push_back(t);
             return h.allocate_value(Itertools{std::move(s)});
         }},
        {"cycle saved item", [](Heap& h, Value t) {
             return h.allocate_value(Itertools{itertools::Cycle{Value::absent(), {t}, 0}});
         }},
        {"product pool", [](Heap& h, Value t) {
             itertools::Product p;
             p.pools = {{Value::integer(1)}, {t}};
             return h.allocate_value(Itertools{std::move(p)});
         }},
        {"tee block item", [](Heap& h, Value t) {
             return h.allocate_value(Itertools{itertools::TeeBlock{Value::none(), {t}, Value::absent(), false}});
         }},
        {"walk generator", [](Heap& h, Value t) { return h.allocate_value(DirScan{1, t, {}, Value::none(), nullptr}); }},
        {"coroutine frame", [](Heap& h, Value t) {
             Coroutine c;
             c.namespace_.push_back(t);
             return h.allocate_value(std::move(c));
         }},
        {"module attributes", [](Heap& h, Value t) {
             Module m;
             m.attrs.append_new(Value::intern_string(StringId(120)), t, 1);
             m.contains_refs = true;
             return h.allocate_value(std::move(m));
         }},
        {"module namespace", [](Heap& h, Value t) {
             Module m;
             m.file = Module::File{"m.py", t.heap_id()};
             return h.allocate_value(std::move(m));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heap heap;
        Value holder = list_of(heap, {});
        Value obj = c.make(heap, clone_value(holder, heap));
        list_push(heap, holder, obj);
        heap.release(obj);
        heap.release(holder);
        EXPECT_GT(heap.live_count(), 0u);
        EXPECT_GE(heap.collect_garbage(), 2u);
        EXPECT_EQ(heap.live_count(), 0u);
        EXPECT_TRUE(heap.audit().empty());
    }
}

TEST(CollectorTest, ExceptionChainCyclesAreCollected) {
    Heap heap;
    // e.__cause__ = e
    Value e = heap.allocate_value(Exception{});
    auto& exc = e.entry()->data<Exception>().exc;
    exc.chain = std::make_unique<ExceptionChain>();
    heap.inc_ref(e.heap_id());
    exc.chain->cause = e.heap_id();
    heap.release(e);
    EXPECT_EQ(heap.purple_count(), 1u);

    // Two exceptions whose contexts name each other.
    Value a = heap.allocate_value(Exception{});
    Value b = heap.allocate_value(Exception{});
    a.entry()->data<Exception>().exc.chain = std::make_unique<ExceptionChain>();
    b.entry()->data<Exception>().exc.chain = std::make_unique<ExceptionChain>();
    heap.inc_ref(b.heap_id());
    a.entry()->data<Exception>().exc.chain->context = b.heap_id();
    heap.inc_ref(a.heap_id());
    b.entry()->data<Exception>().exc.chain->context = a.heap_id();
    heap.release(a);
    heap.release(b);

    EXPECT_EQ(heap.collect_garbage(), 3u);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(CollectorTest, NonCandidatesAreWalkedWhenReachedFromACandidate) {
    Heap heap;
    // list -> datetime -> (its time zone); a cycle list -> context manager is impossible, so
    // check the other direction: garbage found through a candidate frees the non-candidates it
    // holds, and live ones keep their counts.
    Value tz = heap.allocate_value(TimeZone{3600, std::nullopt});
    DateTime dt;
    heap.inc_ref(tz.heap_id());
    dt.tzinfo = tz.heap_id();
    Value when = heap.allocate_value(std::move(dt));
    Value l = list_of(heap, {when});
    list_push(heap, l, l);
    heap.release(l);
    EXPECT_EQ(heap.collect_garbage(), 2u);  // the list and the date-time
    EXPECT_TRUE(heap.is_live(tz.heap_id()));
    EXPECT_EQ(count_of(tz), 1u);
    heap.release(tz);
}

TEST(CollectorTest, WhitesAreFreedAndTheirIdsQueued) {
    Heap heap;
    auto [a, b] = testing::released_two_cycle(heap);
    ASSERT_EQ(heap.collect_garbage(), 2u);
    // a (id 0) is the only root: its trial deletion turns b gray before the root walk reaches
    // it. The free walk pops a, queues its id, then pushes and frees b: b is reused first.
    EXPECT_EQ(heap.allocate(Str{"x", 0}), b.heap_id());
    EXPECT_EQ(heap.allocate(Str{"y", 0}), a.heap_id());
}

TEST(CollectorTest, TheCandidateBufferStaysSmallAndFindsEveryRoot) {
    Heap heap;
    // Short-lived candidates that turn purple and are then freed, their slots reused again and
    // again: the buffer must not grow with them.
    for (int i = 0; i < 100'000; ++i) {
        Value l = list_of(heap, {});
        heap.inc_ref(l.heap_id());
        heap.release(l);
        heap.release(l);
    }
    EXPECT_EQ(heap.purple_count(), 0u);
    EXPECT_LE(heap.purple_buffer_size(), 1u);

    // Thousands of self-referencing lists, half of them still held, between freed candidates.
    std::vector<Value> held;
    for (int i = 0; i < 6000; ++i) {
        Value l = list_of(heap, {});
        list_push(heap, l, l);
        if (i % 2) {
            heap.release(l);  // garbage: only the self reference is left
        } else {
            heap.inc_ref(l.heap_id());
            heap.release(l);  // purple, still held
            held.push_back(l);
        }
        Value temp = list_of(heap, {});
        heap.inc_ref(temp.heap_id());
        heap.release(temp);
        heap.release(temp);
    }
    EXPECT_EQ(heap.purple_count(), 6000u);
    EXPECT_LE(heap.purple_buffer_size(), 2 * 6000u + 1024u);
    EXPECT_EQ(heap.collect_garbage(), 3000u);
    EXPECT_EQ(heap.live_count(), 3000u);
    for (Value l : held) EXPECT_EQ(count_of(l), 2u);
    for (Value l : held) heap.release(l);
    EXPECT_EQ(heap.collect_garbage(), 3000u);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(CollectorTest, CollectionTestFollowsTheInterval) {
    TrackerLimits limits;
    limits.gc_interval = 1;
    Heap heap{ResourceTracker(limits)};
    EXPECT_FALSE(heap.collection_due());
    Value l = list_of(heap, {});
    list_push(heap, l, l);
    EXPECT_FALSE(heap.collection_due());  // one allocation, but nothing purple
    heap.release(l);
    EXPECT_TRUE(heap.collection_due());

    // An uncatchable end of turn skips the collection; an ordinary one runs it in the clock.
    EXPECT_FALSE(heap.end_of_turn_checks(true).has_value());
    EXPECT_TRUE(heap.is_live(l.heap_id()));
    EXPECT_FALSE(heap.end_of_turn_checks(false).has_value());
    EXPECT_FALSE(heap.is_live(l.heap_id()));
    EXPECT_FALSE(heap.tracker().clock_running());

    Heap defaults;
    EXPECT_EQ(defaults.tracker().gc_interval(), 100'000u);
    Value m = list_of(defaults, {});
    list_push(defaults, m, m);
    defaults.release(m);
    EXPECT_FALSE(defaults.collection_due());
    EXPECT_FALSE(defaults.periodic_check(true).has_value());
    EXPECT_TRUE(defaults.is_live(m.heap_id()));
    defaults.collect_garbage();
}

TEST(CollectorTest, EndOfTurnChecksTheMemoryLimitThenTheTime) {
    testing::FakeMemoryMeter meter;
    TrackerLimits limits;
    limits.max_memory = 1'000'000;
    Heap heap{ResourceTracker(limits)};
    meter.in_use = 1'000'000;
    EXPECT_FALSE(heap.end_of_turn_checks(false).has_value());
    meter.in_use = 1'000'001;
    auto err = heap.end_of_turn_checks(false);
    ASSERT_TRUE(err.has_value());
    auto* mem = std::get_if<ResourceError::Memory>(&err->error);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->limit, 1'000'000u);
    EXPECT_EQ(mem->used, 1'000'001u);
    EXPECT_TRUE(heap.periodic_check(true).has_value());
    EXPECT_FALSE(heap.periodic_check(false).has_value());
}

}  // namespace
}  // namespace orvik
