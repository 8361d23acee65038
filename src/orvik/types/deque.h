// The deque payload: a ring buffer of values.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

struct Deque {
    static constexpr HeapKind kKind = HeapKind::Deque;
    // The ring: `len` items starting at `head`, wrapping at the end of `buffer`.
    std::vector<Value> buffer;
    uint64_t head = 0;
    uint64_t len = 0;
    std::optional<uint64_t> maxlen;
    bool contains_refs = false;

    // Front to back: from `head` to the end of the buffer, then the wrapped part.
    template <class V>
    void visit_refs(V& v) {
        if (!contains_refs || len == 0) return;
        const uint64_t cap = buffer.size();
        const uint64_t first = len < cap - head ? len : cap - head;
        for (uint64_t i = 0; i < first; ++i) visit_value(v, buffer[head + i]);
        for (uint64_t i = 0; i < len - first; ++i) visit_value(v, buffer[i]);
    }
};

}  // namespace orvik
