// Function objects, cells, bound methods and the function wrappers of functools.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

// A compiled function with free variables: its cells, defaults and binding.
struct Closure {
    static constexpr HeapKind kKind = HeapKind::Closure;
    FunctionId function;
    std::vector<HeapId> cells;
    std::vector<Value> defaults;
    std::optional<HeapId> binding;

    template <class V>
    void visit_refs(V& v) {
        visit_ids(v, cells);
        visit_values(v, defaults);
        visit_id(v, binding);
    }
};

// A compiled function that carries defaults or a binding (a plain one is a `DefFunction` value).
struct Function {
    static constexpr HeapKind kKind = HeapKind::Function;
    FunctionId function;
    std::vector<Value> defaults;
    std::optional<HeapId> binding;

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, defaults);
        visit_id(v, binding);
    }
};

struct Cell {
    static constexpr HeapKind kKind = HeapKind::Cell;
    Value value = Value::undefined();

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, value);
    }
};

struct BoundMethod {
    static constexpr HeapKind kKind = HeapKind::BoundMethod;
    Value instance = Value::none();
    Value func = Value::none();

    template <class V>
    void visit_refs(V& v) {
        visit_value(v, instance);
        visit_value(v, func);
    }
};

// An external function served by the host; one live object per (name, flag).
struct ExtFunction {
    static constexpr HeapKind kKind = HeapKind::ExtFunction;
    RcStr name;
    uint8_t flag = 0;

    template <class V>
    void visit_refs(V&) {}
};

// functools.partial: the callable with its bound positional and keyword arguments.
struct Partial {
    static constexpr HeapKind kKind = HeapKind::Partial;
    Value func = Value::none();
    std::vector<Value> args;
    std::vector<std::pair<Value, Value>> kwargs;  // (key, value)

    // Keyword keys are reported as well as their values: a key that lives on the heap is
    // owned by the partial like the value.
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, func);
        visit_values(v, args);
        visit_pairs(v, kwargs);
    }
};

// functools.lru_cache / functools.cache: the wrapped function (absent in the decorator form) and
// its cache entries; `clock` is the last use stamp handed out (modules/lru_cache.h).
struct LruCache {
    static constexpr HeapKind kKind = HeapKind::LruCache;
    Value wrapped = Value::absent();
    LruStorage cache;
    std::optional<uint64_t> maxsize;
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t clock = 0;
    bool typed = false;

    template <class V>
    void visit_refs(V& v) {
        if (wrapped.is_present()) visit_value(v, wrapped);
        cache.visit_entries(v);
    }
};

}  // namespace orvik
