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

    template <class V>
    void visit_refs(V& v) {
        if (!contains_refs) return;
        visit_values(v, items);
    }
};

}  // namespace orvik
