#include <gtest/gtest.h>

#include <string>

#include "orvik/heap/heap.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/types/class.h"
#include "orvik_types/format.h"

namespace orvik {
namespace {

Value new_class(Heap& heap, const char* name) { return testing::class_of(heap, name); }
Value new_instance(Heap& heap, Value cls) { return testing::instance_of(heap, cls); }

TEST(BoundaryUuidTest, MadeOnceInTheVersionFourLayoutAndIndexed) {
    Heap heap;
    Value cls = new_class(heap, "Point");
    Value a = new_instance(heap, cls);
    Value b = new_instance(heap, cls);

    const HostIdentity first = heap.boundary_uuid(a.heap_id());
    EXPECT_EQ(heap.boundary_uuid(a.heap_id()), first);  // kept for the object's life
    const HostIdentity other = heap.boundary_uuid(b.heap_id());
    const HostIdentity of_class = heap.boundary_uuid(cls.heap_id());
    EXPECT_NE(first, other);
    EXPECT_NE(first, of_class);
    EXPECT_NE(other, of_class);
    for (const HostIdentity& id : {first, other, of_class}) {
        const std::string text = types::uuid_string(id);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.size(), 36u);
        // The 13th hexadecimal digit is the version, the 17th the variant.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    }
    EXPECT_EQ(heap.identity_index().at(first), a.heap_id());
    EXPECT_EQ(heap.identity_index().at(of_class), cls.heap_id());
    EXPECT_EQ(heap.identity_index().size(), 3u);

    // A freed carrier leaves the index; an object made at the reused id gets a fresh identifier.
    const HeapId old_id = a.heap_id();
    heap.release(a);
    EXPECT_EQ(heap.identity_index().count(first), 0u);
    Value c = new_instance(heap, cls);
    EXPECT_EQ(c.heap_id(), old_id);
    EXPECT_NE(heap.boundary_uuid(c.heap_id()), first);

    heap.release(b);
    heap.release(c);
    heap.release(cls);
    EXPECT_TRUE(heap.identity_index().empty());
}

TEST(BoundaryUuidDeathTest, OnlyLiveClassesAndInstancesCarryOne) {
    EXPECT_DEATH(
        {
            Heap heap;
            Value s = testing::str_of(heap, "a string that lives on the heap");
            heap.boundary_uuid(s.heap_id());
        },
        "internal error: entered unreachable code: Heap::boundary_uuid: only classes and instances carry a "
        "boundary uuid");
    EXPECT_DEATH(
        {
            Heap heap;
            Value cls = new_class(heap, "Gone");
            heap.release(cls);
            heap.boundary_uuid(cls.heap_id());
        },
        "Heap::boundary_uuid: entry already freed");
}

}  // namespace
}  // namespace orvik
