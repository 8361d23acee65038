// Dicts (with their defaultdict and Counter flavours) and the dict views.
#pragma once

#include <memory>

#include "orvik/heap/heap_entry.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

// The flavour of a dict: a defaultdict's default factory, or the Counter marker.
struct DictFlavour {
    enum class Kind : uint8_t { DefaultFactory, Counter };
    Kind kind = Kind::DefaultFactory;
    Value default_factory = Value::none();  // meaningful for DefaultFactory only
};

struct Dict {
    static constexpr HeapKind kKind = HeapKind::Dict;
    DictStorage table;
    std::unique_ptr<DictFlavour> flavour;  // absent for a plain dict
    bool contains_refs = false;

    bool is_counter() const { return flavour && flavour->kind == DictFlavour::Kind::Counter; }
    bool is_default_dict() const { return flavour && flavour->kind == DictFlavour::Kind::DefaultFactory; }

    template <class V>
    void visit_refs(V& v) {
        if (is_default_dict()) visit_value(v, flavour->default_factory);
        if (!contains_refs) return;
        table.visit_entries(v);
    }
};

#define ORVIK_SOURCE_VIEW(Name)                              \
    struct Name {                                            \
        static constexpr HeapKind kKind = HeapKind::Name;    \
        HeapId source;                                       \
        template <class V>                                   \
        void visit_refs(V& v) {                              \
            visit_id(v, source);                             \
        }                                                    \
    };

ORVIK_SOURCE_VIEW(DictKeysView)
ORVIK_SOURCE_VIEW(DictItemsView)
ORVIK_SOURCE_VIEW(DictValuesView)

#undef ORVIK_SOURCE_VIEW

}  // namespace orvik
