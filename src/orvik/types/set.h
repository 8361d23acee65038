// Set and frozenset payloads.
#pragma once

#include "orvik/heap/heap_entry.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

struct Set {
    static constexpr HeapKind kKind = HeapKind::Set;
    SetStorage table;

    template <class V>
    void visit_refs(V& v) {
        table.visit_entries(v);
    }
};

struct FrozenSet {
    static constexpr HeapKind kKind = HeapKind::FrozenSet;
    SetStorage table;
    uint64_t hash = 0;  // the computed hash (stored form), 0 until the first hash

    template <class V>
    void visit_refs(V& v) {
        table.visit_entries(v);
    }
};

}  // namespace orvik
