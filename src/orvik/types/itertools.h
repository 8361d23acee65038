// itertools objects: one kind with a sub-kind number per itertools type.
#pragma once

#include <cstdint>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

struct Itertools {
    static constexpr HeapKind kKind = HeapKind::Itertools;
    // 0 is count, which holds numbers only and cannot close a cycle.
    uint8_t sub_kind = 0;
    // The sub-kind's state. Every value (source iterators, functions, fill values, saved and
    // buffered items, pools) and every heap id the state names.
    std::vector<Value> values;
    std::vector<HeapId> ids;

    bool is_cycle_candidate() const { return sub_kind != 0; }

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, values);
        visit_ids(v, ids);
    }
};

}  // namespace orvik
