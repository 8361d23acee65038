// Helpers for the per-kind child walks (`T::visit_refs`).
//
// A visitor has two operations: `v.value(x)` for a `Value` child known to be a `Ref` (the
// visitor may read or, during a snapshot load, rewrite it), and `v.id(h)` for a bare `HeapId`
// child. Payloads report their children through these helpers, in storage order; an object
// holding one referent twice reports it twice.
#pragma once

#include <optional>
#include <utility>

#include "orvik/value/value.h"

namespace orvik {

template <class V, class Val>
inline void visit_value(V& v, Val& x) {
    if (x.is_ref()) v.value(x);
}

// Every `Ref` in a range of values, in order.
template <class V, class Range>
inline void visit_values(V& v, Range& values) {
    for (auto& x : values) visit_value(v, x);
}

template <class V>
inline void visit_id(V& v, HeapId id) {
    v.id(id);
}

template <class V>
inline void visit_id(V& v, const std::optional<HeapId>& id) {
    if (id) v.id(*id);
}

template <class V, class Range>
inline void visit_ids(V& v, const Range& ids) {
    for (HeapId id : ids) v.id(id);
}

// Key then value of every (key, value) pair, in order.
template <class V, class Range>
inline void visit_pairs(V& v, Range& pairs) {
    for (auto& p : pairs) {
        visit_value(v, p.first);
        visit_value(v, p.second);
    }
}

}  // namespace orvik
