// The heap kinds of the builtin iterators, named once for the protocols that treat them alike.
#pragma once

#include "orvik/heap/heap_entry.h"

namespace orvik {

// The iterators over builtin containers and ranges: they step natively, without a frame.
constexpr bool is_container_iterator_kind(HeapKind kind) {
    switch (kind) {
        case HeapKind::ListIterator:
        case HeapKind::DequeIterator:
        case HeapKind::TupleIterator:
        case HeapKind::StringIterator:
        case HeapKind::BytesIterator:
        case HeapKind::RangeIterator:
        case HeapKind::DictKeyIterator:
        case HeapKind::DictItemIterator:
        case HeapKind::DictValueIterator:
        case HeapKind::SetIterator: return true;
        default: return false;
    }
}

// Those and the iterator of iter(callable, sentinel).
constexpr bool is_builtin_iterator_kind(HeapKind kind) {
    return is_container_iterator_kind(kind) || kind == HeapKind::CallableIterator;
}

}  // namespace orvik
