// Teardown of a run's heap and interns under the counting allocator: every byte they took is
// given back.
#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik_alloc/alloc.h"

namespace orvik {
namespace {

using testing::list_of;
using testing::str_of;

// A run's worth of objects: strings, lists holding them, a class with an instance, a cycle, big
// integers, interned texts; some freed again so that their ids wait on the free list.
void run_something(Heap& heap, Interns& interns) {
    std::vector<Value> kept;
    for (int i = 0; i < 600; ++i) {
        Value s = str_of(heap, "a string long enough to live on the heap #" + std::to_string(i));
        kept.push_back(list_of(heap, {s}));
    }
    Class c;
    c.name = RcStr("Point");
    c.namespace_.append_new(Value::inline_string("__init__"), Value::integer(1), 1);
    Value cls = heap.allocate_value(std::move(c));
    Instance inst;
    inst.class_id = cls.heap_id();
    heap.inc_ref(cls.heap_id());
    kept.push_back(heap.allocate_value(std::move(inst)));
    kept.push_back(cls);
    (void)heap.boundary_uuid(cls.heap_id());
    (void)testing::released_two_cycle(heap);
    kept.push_back(heap.allocate_value(LongInt{types::BigInt::from_decimal("123456789012345678901234567890")}));
    for (int i = 0; i < 300; ++i) interns.intern("interned name number " + std::to_string(i));
    interns.add_bytes(std::string(1000, 'b'));
    interns.add_long_int(types::BigInt::from_decimal("98765432109876543210987654321"), 7);
    // The last objects are freed: their slots are vacant, their ids on the free list.
    for (size_t i = kept.size() - 100; i < kept.size(); ++i) heap.release(kept[i]);
    kept.resize(kept.size() - 100);
    // The rest is left to the teardown, counts and all.
}

TEST(TeardownTest, DroppingARunGivesBackEveryByte) {
    {
        // Warm-up: process-wide tables built on first use are not part of a run.
        Heap heap;
        Interns interns;
        run_something(heap, interns);
    }
    const uint64_t before = alloc::allocated_bytes();
    {
        Heap heap;
        Interns interns;
        run_something(heap, interns);
        EXPECT_GT(alloc::allocated_bytes(), before + 100'000);
    }
    EXPECT_EQ(alloc::allocated_bytes(), before);
}

TEST(TeardownTest, EmptyInternsHoldOnlyTheirArrays) {
    { Interns warm; }
    const uint64_t before = alloc::allocated_bytes();
    {
        Interns interns;
        EXPECT_GE(alloc::allocated_bytes(), before);
    }
    EXPECT_EQ(alloc::allocated_bytes(), before);
}

}  // namespace
}  // namespace orvik
