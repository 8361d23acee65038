// Iterator objects over containers, strings, bytes and ranges, and map/filter objects.
#pragma once

#include <cstdint>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

#define ORVIK_SOURCE_ITERATOR(Name)                          \
    struct Name {                                            \
        static constexpr HeapKind kKind = HeapKind::Name;    \
        HeapId source;                                       \
        uint64_t position = 0;                               \
        template <class V>                                   \
        void visit_refs(V& v) {                              \
            visit_id(v, source);                             \
        }                                                    \
    };

ORVIK_SOURCE_ITERATOR(ListIterator)
ORVIK_SOURCE_ITERATOR(TupleIterator)

#undef ORVIK_SOURCE_ITERATOR

// A deque's iterator also keeps the deque's `state` when it was made: any later change of the
// deque's length fails its steps.
struct DequeIterator {
    static constexpr HeapKind kKind = HeapKind::DequeIterator;
    HeapId source;
    uint64_t position = 0;
    uint64_t state = 0;
    template <class V>
    void visit_refs(V& v) {
        visit_id(v, source);
    }
};

// Iterates a dict's keys (a dict or its keys view), items or values. The walk's state: the next
// entry position, the live count when it began (`size`; a different count fails every later
// step), the live entries still to produce (`bound`) and `step_state` (bit 0 done, bit 1 failed).
#define ORVIK_DICT_ITERATOR(Name)                         \
    struct Name {                                         \
        static constexpr HeapKind kKind = HeapKind::Name; \
        HeapId dict;                                      \
        uint64_t position = 0;                            \
        uint64_t size = 0;                                \
        uint64_t bound = 0;                               \
        uint16_t step_state = 0;                          \
        template <class V>                                \
        void visit_refs(V& v) {                           \
            visit_id(v, dict);                            \
        }                                                 \
    };

ORVIK_DICT_ITERATOR(DictKeyIterator)
ORVIK_DICT_ITERATOR(DictItemIterator)
ORVIK_DICT_ITERATOR(DictValueIterator)

#undef ORVIK_DICT_ITERATOR

// Iterates a set (`frozen` 0) or a frozenset (1); the counts as for `DictKeyIterator`.
struct SetIterator {
    static constexpr HeapKind kKind = HeapKind::SetIterator;
    uint64_t frozen = 0;
    HeapId set;
    uint64_t position = 0;
    uint64_t size = 0;
    uint64_t bound = 0;
    uint16_t step_state = 0;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, set);
    }
};

// Iterates a string: inline, interned or (a `Ref`) on the heap.
struct StringIterator {
    static constexpr HeapKind kKind = HeapKind::StringIterator;
    Value string = Value::none();
    uint64_t position = 0;  // byte offset of the next character

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, string);
    }
};

// Iterates bytes: interned, or (a `Ref`) a heap bytes object.
struct BytesIterator {
    static constexpr HeapKind kKind = HeapKind::BytesIterator;
    Value source = Value::none();
    uint64_t position = 0;

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
    }
};

struct RangeIterator {
    static constexpr HeapKind kKind = HeapKind::RangeIterator;
    int64_t next = 0;
    int64_t step = 1;
    uint64_t remaining = 0;

    template <class V>
    void visit_refs(V&) {}
};

// iter(callable, sentinel); `done` once the sentinel came back (the callable is not called again).
struct CallableIterator {
    static constexpr HeapKind kKind = HeapKind::CallableIterator;
    Value callable = Value::none();
    Value sentinel = Value::none();
    bool done = false;

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, callable);
        visit_value(v, sentinel);
    }
};

// map(function, *iterables, strict) or filter(function, iterable). For a map, `iterator` is a
// list of the iterators, one per iterable, in argument order; for a filter, the one iterator.
struct MapFilter {
    static constexpr HeapKind kKind = HeapKind::MapFilter;
    bool is_filter = false;
    bool strict = false;
    Value function = Value::none();
    Value iterator = Value::none();

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, function);
        visit_value(v, iterator);
    }
};

}  // namespace orvik
