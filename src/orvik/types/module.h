// Module objects.
#pragma once

#include <optional>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

struct Module {
    static constexpr HeapKind kKind = HeapKind::Module;
    StringId name;
    DictStorage namespace_;
    std::optional<HeapId> extra;  // a further object the module owns (set by the module's maker)
    bool contains_refs = false;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, extra);
        if (!contains_refs) return;
        namespace_.visit_entries(v);
    }
};

}  // namespace orvik
