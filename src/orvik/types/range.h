// Ranges and slices: plain numbers, no heap references.
#pragma once

#include <cstdint>
#include <optional>

#include "orvik/heap/heap_entry.h"

namespace orvik {

struct Range {
    static constexpr HeapKind kKind = HeapKind::Range;
    int64_t start = 0;
    int64_t stop = 0;
    int64_t step = 1;

    template <class V>
    void visit_refs(V&) {}
};

struct Slice {
    static constexpr HeapKind kKind = HeapKind::Slice;
    std::optional<int64_t> start;
    std::optional<int64_t> stop;
    std::optional<int64_t> step;

    template <class V>
    void visit_refs(V&) {}
};

}  // namespace orvik
