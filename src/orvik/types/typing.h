// Generic aliases, unions and forward references.
#pragma once

#include <array>
#include <optional>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"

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

// annotationlib.ForwardRef: the annotation text `arg`; `values` hold the globals the reference
// was made under (None or a dict), its owner and its class flag (a bool). A reference made by
// the constructor is owner-derived: its globals come from its owner when it is evaluated, and it
// never takes part in the stringifier's operators. `precedence` is that of `arg` as an
// expression (0 loosest, 11 an atom).
struct ForwardRef {
    static constexpr HeapKind kKind = HeapKind::ForwardRef;
    static constexpr uint8_t kAtom = 11;
    RcStr arg;
    std::array<Value, 3> values{Value::absent(), Value::absent(), Value::absent()};
    std::optional<HeapId> extra;
    Value module = Value::none();
    bool is_argument = false;
    bool owner_derived = false;
    uint8_t precedence = kAtom;

    bool is_class() const { return values[2].is(ValueKind::Bool) && values[2].as_bool(); }

    template <class V>
    void visit_refs(V& v) {
        for (Value& x : values)
            if (x.is_present()) visit_value(v, x);
        visit_id(v, extra);
        visit_value(v, module);
    }
};

}  // namespace orvik
