// Every payload type, and the dispatch from a kind number to its type. Include this only where
// a switch over all kinds is needed (freeing, the collector, snapshots, audits, reprs).
#pragma once

#include <type_traits>
#include <utility>

#include "orvik/heap/heap_entry.h"
#include "orvik/types/async.h"
#include "orvik/types/class.h"
#include "orvik/types/datetime.h"
#include "orvik/types/deque.h"
#include "orvik/types/dict.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/iterators.h"
#include "orvik/types/itertools.h"
#include "orvik/types/library.h"
#include "orvik/types/list.h"
#include "orvik/types/module.h"
#include "orvik/types/numbers.h"
#include "orvik/types/os.h"
#include "orvik/types/range.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"

namespace orvik {

// Each payload type names the kind it implements; the table and the types agree.
#define ORVIK_KIND_CHECK(name, snap, rule) static_assert(name::kKind == HeapKind::name);
ORVIK_HEAP_KINDS(ORVIK_KIND_CHECK)
#undef ORVIK_KIND_CHECK

// Calls f.template operator()<T>() with the payload type of `kind`.
template <class F>
decltype(auto) dispatch_kind(HeapKind kind, F&& f) {
    switch (kind) {
#define ORVIK_KIND_CASE(name, snap, rule) \
    case HeapKind::name:                  \
        return f.template operator()<name>();
        ORVIK_HEAP_KINDS(ORVIK_KIND_CASE)
#undef ORVIK_KIND_CASE
    }
    ORVIK_UNREACHABLE("heap kind {} out of range", static_cast<unsigned>(kind));
}

// The children of a live entry, in the order its payload stores them.
template <class V>
void visit_entry_refs(HeapEntry& e, V& v) {
    dispatch_kind(e.kind(), [&]<class T>() { e.data<T>().visit_refs(v); });
}

// HeapData::is_cycle_candidate: the kind's rule, or the payload's own answer for the kinds
// decided per object.
inline bool is_cycle_candidate(HeapEntry& e) {
    switch (kind_info(e.kind()).candidate) {
        case CandidateRule::No:
            return false;
        case CandidateRule::Yes:
            return true;
        case CandidateRule::PerObject:
            break;
    }
    switch (e.kind()) {
        case HeapKind::Itertools:
            return e.data<Itertools>().is_cycle_candidate();
        case HeapKind::DirScan:
            return e.data<DirScan>().is_cycle_candidate();
        case HeapKind::Exception:
            return e.data<Exception>().is_cycle_candidate();
        default:
            ORVIK_UNREACHABLE("no per-object candidate rule for {}", kind_info(e.kind()).name);
    }
}

// Reports the children of an entry that is being freed, then releases its data.
template <class V>
void visit_refs_and_destroy(HeapEntry& e, V& v) {
    dispatch_kind(e.kind(), [&]<class T>() {
        e.data<T>().visit_refs(v);
        e.destroy_payload<T>();
    });
}

// The kinds whose objects may be in one of the heap's identity indexes.
constexpr bool kind_is_indexed(HeapKind k) {
    return k == HeapKind::ExtFunction || k == HeapKind::Class || k == HeapKind::Instance ||
           k == HeapKind::HostClassType;
}

inline void destroy_entry_payload(HeapEntry& e) {
    dispatch_kind(e.kind(), [&]<class T>() { e.destroy_payload<T>(); });
}

}  // namespace orvik
