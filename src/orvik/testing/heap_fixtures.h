// Small builders for heap tests.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/intern/storage.h"
#include "orvik/types/str_value.h"

namespace orvik::testing {

inline Value list_of(Heap& heap, std::vector<Value> items) {
    const bool refs = std::any_of(items.begin(), items.end(), [](const Value& v) { return v.is_ref(); });
    return heap.allocate_value(List{std::move(items), refs});
}

inline Value str_of(Heap& heap, std::string text) { return heap.allocate_value(Str{std::move(text), 0}); }

inline List& list_data(Value v) { return v.entry()->data<List>(); }

// Appends a counted copy of `item` to the list.
inline void list_push(Heap& heap, Value list, Value item) {
    List& l = list_data(list);
    l.items.push_back(clone_value(item, heap));
    l.contains_refs |= item.is_ref();
}

// A cycle of two lists holding each other, their outside references released: both purple,
// count 1, reachable from nowhere.
inline std::pair<Value, Value> released_two_cycle(Heap& heap) {
    Value a = list_of(heap, {});
    Value b = list_of(heap, {});
    list_push(heap, a, b);
    list_push(heap, b, a);
    heap.release(a);
    heap.release(b);
    return {a, b};
}

// While it lives, memory checks read `in_use` instead of the counting allocator.
struct FakeMemoryMeter {
    static inline uint64_t in_use = 0;
    FakeMemoryMeter() { set_memory_meter(read); }
    ~FakeMemoryMeter() {
        set_memory_meter(nullptr);
        in_use = 0;
    }
    static uint64_t read() noexcept { return in_use; }
};

// A clock the test moves by hand; counts its readings.
struct ManualClock {
    static inline uint64_t now = 0;
    static inline uint64_t readings = 0;
    static uint64_t read() {
        ++readings;
        return now;
    }
    explicit ManualClock(ResourceTracker& t, uint64_t start = 1'000'000'000) {
        now = start;
        readings = 0;
        t.set_clock_source(read);
    }
};

// A sandbox class named `name` with `bases`, its namespace holding `names` (each bound to its
// value; the names are str values of the text).
inline Value class_of(Heap& heap, const char* name, std::vector<Value> bases = {},
                      std::vector<std::pair<std::string, Value>> names = {}) {
    Class c;
    c.name = RcStr(name);
    c.bases = std::move(bases);
    for (auto& [key, value] : names) {
        c.namespace_.append_new(str_value_from_slice(key, heap), value, string_hash(key));
    }
    return heap.allocate_value(std::move(c));
}

// An instance of `cls` (which gets one more count).
inline Value instance_of(Heap& heap, Value cls) {
    Instance inst;
    inst.class_id = cls.heap_id();
    heap.inc_ref(cls.heap_id());
    return heap.allocate_value(std::move(inst));
}

inline uint64_t count_of(Value v) { return v.entry()->refcount; }
inline GcColour colour_of(Value v) { return v.entry()->colour(); }

}  // namespace orvik::testing
