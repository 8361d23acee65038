// The deque payload: a ring buffer of values.
#pragma once

#include <algorithm>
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
    // Raised by every change of the length (and by rotations of two or more items): walks that
    // run code notice that the deque changed under them.
    uint64_t state = 0;

    // Item i counted from the first (i below len).
    Value& at(uint64_t i) { return buffer[(head + i) % buffer.size()]; }
    const Value& at(uint64_t i) const { return buffer[(head + i) % buffer.size()]; }
    // The capacity a full ring grows to.
    uint64_t grown_capacity() const { return std::max<uint64_t>({len + 1, 2 * buffer.size(), 4}); }
    // Makes room for one more item, keeping the order (the items start at slot 0 afterwards).
    void reserve_one() {
        if (len < buffer.size()) return;
        std::vector<Value> ring(grown_capacity(), Value::none());
        for (uint64_t i = 0; i < len; ++i) ring[i] = at(i);
        buffer.swap(ring);
        head = 0;
    }
    // The raw ring operations: no counts change, nothing is evicted.
    void push_back(Value v) {
        reserve_one();
        buffer[(head + len) % buffer.size()] = v;
        ++len;
    }
    void push_front(Value v) {
        reserve_one();
        head = (head + buffer.size() - 1) % buffer.size();
        buffer[head] = v;
        ++len;
    }
    Value pop_back() {
        const Value v = at(len - 1);
        --len;
        return v;
    }
    Value pop_front() {
        const Value v = at(0);
        head = (head + 1) % buffer.size();
        --len;
        return v;
    }
    // The items front to back (borrowed).
    std::vector<Value> items() const {
        std::vector<Value> out;
        out.reserve(len);
        for (uint64_t i = 0; i < len; ++i) out.push_back(at(i));
        return out;
    }
    // Replaces the ring by `items` (moved in), front to back.
    void assign(std::vector<Value>&& items) {
        buffer = std::move(items);
        head = 0;
        len = buffer.size();
    }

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
