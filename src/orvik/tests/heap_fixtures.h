// Small builders for heap tests.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"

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

inline uint64_t count_of(Value v) { return v.entry()->refcount; }
inline GcColour colour_of(Value v) { return v.entry()->colour(); }

}  // namespace orvik::testing
