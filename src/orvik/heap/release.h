// Releasing the references a value-holding object owns (`drop_with_heap`), and `HeapGuard`,
// which does it when a native scope is left early.
//
// Every member releases each `Ref` it holds through the heap, in storage order, then frees its
// own buffers; absent slots are skipped. Fixed groups follow one of two rules: `release_prefix`
// stops at the first absent slot (the later slots were never filled), `release_each` tests every
// slot on its own. A member never inspects the referenced objects: cascades happen inside
// `Heap::release`.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvik/heap/heap.h"

namespace orvik {

inline void drop_with_heap(Value v, Heap& heap) { heap.release(v); }

inline void drop_with_heap(HeapId id, Heap& heap) { heap.dec_ref(id); }

inline void drop_with_heap(std::optional<HeapId> id, Heap& heap) {
    if (id) heap.dec_ref(*id);
}

// A vector of values: each `Ref` in order, then the buffer.
inline void release_value_vec(std::vector<Value>&& values, Heap& heap) {
    std::vector<Value> owned = std::move(values);
    for (const Value& v : owned) heap.release(v);
}
inline void drop_with_heap(std::vector<Value>&& values, Heap& heap) { release_value_vec(std::move(values), heap); }

// A group of optional values filled from the front: released up to the first absent slot.
inline void release_prefix(std::span<const Value> group, Heap& heap) {
    for (const Value& v : group) {
        if (!v.is_present()) return;
        heap.release(v);
    }
}

// A group whose slots are each present or absent on their own.
inline void release_each(std::span<const Value> group, Heap& heap) {
    for (const Value& v : group)
        if (v.is_present()) heap.release(v);
}

// A group of two-level optional values that ends at the first slot in the second absent state.
inline void release_until_absent2(std::span<const Value> group, Heap& heap) {
    for (const Value& v : group) {
        if (v.is_absent2()) return;
        if (!v.is_absent()) heap.release(v);
    }
}

// A vector of (value, value) pairs: both values of each pair, then the buffer.
inline void release_value_pair_vec(std::vector<std::pair<Value, Value>>&& pairs, Heap& heap) {
    std::vector<std::pair<Value, Value>> owned = std::move(pairs);
    for (const auto& [a, b] : owned) {
        heap.release(a);
        heap.release(b);
    }
}
inline void drop_with_heap(std::vector<std::pair<Value, Value>>&& pairs, Heap& heap) {
    release_value_pair_vec(std::move(pairs), heap);
}

// A vector of value vectors: every value of every inner vector, then the buffers.
inline void drop_with_heap(std::vector<std::vector<Value>>&& vecs, Heap& heap) {
    std::vector<std::vector<Value>> owned = std::move(vecs);
    for (auto& inner : owned) release_value_vec(std::move(inner), heap);
}

// Holds an object that owns references; its destructor releases them unless they were taken
// back with `take()`. Use it for every value a native routine holds across an early return.
template <class T>
class HeapGuard {
public:
    HeapGuard(T value, Heap& heap) : value_(std::move(value)), heap_(&heap) {}
    HeapGuard(HeapGuard&& o) noexcept : value_(std::move(o.value_)), heap_(std::exchange(o.heap_, nullptr)) {}
    HeapGuard(const HeapGuard&) = delete;
    HeapGuard& operator=(const HeapGuard&) = delete;
    HeapGuard& operator=(HeapGuard&&) = delete;
    ~HeapGuard() {
        if (heap_) drop_with_heap(std::move(value_), *heap_);
    }

    T& get() { return value_; }
    const T& get() const { return value_; }
    T* operator->() { return &value_; }
    // Gives the object back to the caller, who now owns its references.
    T take() {
        heap_ = nullptr;
        return std::move(value_);
    }

private:
    T value_;
    Heap* heap_;
};

}  // namespace orvik
