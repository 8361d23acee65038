// Generic aliases, unions and forward references.
#pragma once

#include <array>
#include <optional>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/rc_str.h"

namespace orvik {

struct GenericAlias {
    static constexpr HeapKind kKind = HeapKind::GenericAlias;
    Value origin = Value::none();
    Value args = Value::none();

    // The origin may be a heap class: it is owned like the arguments.
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, origin);
        visit_value(v, args);
    }
};

struct Union {
    static constexpr HeapKind kKind = HeapKind::Union;
    Value args = Value::none();

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, args);
    }
};

struct ForwardRef {
    static constexpr HeapKind kKind = HeapKind::ForwardRef;
    RcStr arg;
    std::array<Value, 3> values{Value::absent(), Value::absent(), Value::absent()};
    std::optional<HeapId> extra;

    template <class V>
    void visit_refs(V& v) {
        for (Value& x : values)
            if (x.is_present()) visit_value(v, x);
        visit_id(v, extra);
    }
};

}  // namespace orvik
