// The list payload.
#pragma once

#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

struct List {
    static constexpr HeapKind kKind = HeapKind::List;
    std::vector<Value> items;
    // Set whenever an item may be a heap reference; while clear, walks skip the items.
    bool contains_refs = false;

    // Appends the values (moved in) and frees the emptied vector; a clear flag is set exactly
    // when an appended value is a heap reference, a set flag stays set.
    void extend_values(std::vector<Value>&& values) {
        std::vector<Value> owned = std::move(values);
        if (items.empty()) {
            // Taken over whole: a new list costs one buffer, not a second copy of it.
            items.swap(owned);
            for (const Value& v : items) contains_refs |= v.is_ref();
            return;
        }
        items.reserve(items.size() + owned.size());
        for (const Value& v : owned) {
            items.push_back(v);
            contains_refs |= v.is_ref();
        }
    }

    template <class V>
    void visit_refs(V& v) {
        if (!contains_refs) return;
        visit_values(v, items);
    }
};

}  // namespace orvik
