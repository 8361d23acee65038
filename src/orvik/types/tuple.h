// Tuples and named tuples.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/strings/rc_str.h"

namespace orvik {

// A tuple: up to two items inline, more in one separate buffer. Immutable once built.
class Tuple {
public:
    static constexpr HeapKind kKind = HeapKind::Tuple;

    Tuple() = default;
    explicit Tuple(std::span<const Value> items) : len_(static_cast<uint32_t>(items.size())) {
        ORVIK_ASSERT(items.size() <= UINT32_MAX);
        Value* dst = inline_items();
        if (len_ > kInline) {
            dst = new Value[len_];
            set_heap(dst);
        }
        for (uint32_t i = 0; i < len_; ++i) {
            dst[i] = items[i];
            contains_refs |= items[i].is_ref();
        }
    }
    Tuple(Tuple&& o) noexcept : len_(o.len_), contains_refs(o.contains_refs) {
        std::memcpy(storage_, o.storage_, sizeof(storage_));
        o.len_ = 0;
        o.contains_refs = false;
    }
    Tuple& operator=(Tuple&& o) noexcept {
        if (this != &o) {
            release_buffer();
            len_ = o.len_;
            contains_refs = o.contains_refs;
            std::memcpy(storage_, o.storage_, sizeof(storage_));
            o.len_ = 0;
            o.contains_refs = false;
        }
        return *this;
    }
    Tuple(const Tuple&) = delete;
    Tuple& operator=(const Tuple&) = delete;
    ~Tuple() { release_buffer(); }

    uint32_t size() const { return len_; }
    bool spilled() const { return len_ > kInline; }
    Value* data() { return len_ <= kInline ? inline_items() : heap(); }
    const Value* data() const { return const_cast<Tuple*>(this)->data(); }
    std::span<Value> items() { return {data(), len_}; }
    std::span<const Value> items() const { return {data(), len_}; }

    template <class V>
    void visit_refs(V& v) {
        if (!contains_refs) return;
        auto s = items();
        visit_values(v, s);
    }

private:
    static constexpr uint32_t kInline = 2;
    Value* inline_items() { return reinterpret_cast<Value*>(storage_); }
    Value* heap() {
        Value* p;
        std::memcpy(&p, storage_, sizeof(p));
        return p;
    }
    void set_heap(Value* p) { std::memcpy(storage_, &p, sizeof(p)); }
    void release_buffer() {
        if (len_ > kInline) delete[] heap();
    }

    uint32_t len_ = 0;

public:
    // Set when an item is a heap reference (computed at construction).
    bool contains_refs = false;

private:
    // Two inline values, or the pointer to the separate buffer.
    alignas(8) unsigned char storage_[kInline * sizeof(Value)] = {};
};

class Heap;

// A tuple value of `items` (the tuple takes over their counts); no items give the run's shared
// empty tuple (HeapId 0) with one more count.
Value allocate_tuple(std::span<const Value> items, Heap& heap);

struct NamedTuple {
    static constexpr HeapKind kKind = HeapKind::NamedTuple;

    // A named tuple of `items` (moved in) under `field_names`; the counts must agree (the callers
    // build them together), else the worker stops.
    static NamedTuple make(RcStr name, std::vector<StringId> field_names, std::vector<Value> items,
                           std::optional<HeapId> class_id = std::nullopt);
    // The same without a host class; on a mismatch the items are released before the stop.
    static NamedTuple from_parts(RcStr name, std::vector<StringId> field_names, std::vector<Value> items, Heap& heap);

    // The named-tuple class (absent for named tuples the interpreter makes itself).
    std::optional<HeapId> class_id;
    RcStr name;
    std::vector<StringId> field_names;
    std::vector<Value> items;
    bool contains_refs = false;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, class_id);
        if (!contains_refs) return;
        visit_values(v, items);
    }
};

struct NamedTupleClass {
    static constexpr HeapKind kKind = HeapKind::NamedTupleClass;
    RcStr name;
    std::vector<StringId> field_names;
    std::vector<Value> defaults;
    Value module = Value::none();
    bool contains_refs = false;

    template <class V>
    void visit_refs(V& v) {
        if (!contains_refs) return;
        visit_values(v, defaults);
        visit_value(v, module);
    }
};

}  // namespace orvik
