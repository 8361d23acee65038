// The slot arena under the heap and the interned stores: dense ids, elements that never move,
// and reuse of freed ids (last freed, first reused).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvik/value/value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace detail {
// Every chunk of every arena is taken and returned here, through the global (counting)
// allocator.
void* allocate_chunk(size_t bytes, size_t align);
void free_chunk(void* chunk, size_t bytes, size_t align) noexcept;
[[noreturn]] void stable_heap_out_of_bounds(const char* what, uint64_t id);
}  // namespace detail

template <class T>
class StableHeap {
public:
    static constexpr uint64_t kChunkSlots = 256;
    static constexpr size_t kChunkBytes = kChunkSlots * sizeof(T);
    static constexpr size_t kChunkAlign = alignof(T) > alignof(std::max_align_t) ? alignof(T) : alignof(std::max_align_t);

    StableHeap() = default;

    // An empty arena whose chunk vector already holds ceil(n / 256) chunks.
    static StableHeap with_capacity(uint64_t n) {
        StableHeap h;
        const uint64_t chunks = (n + kChunkSlots - 1) / kChunkSlots;
        h.chunks_.reserve(chunks);
        for (uint64_t i = 0; i < chunks; ++i) h.chunks_.push_back(new_chunk());
        return h;
    }

    StableHeap(StableHeap&& o) noexcept
        : chunks_(std::move(o.chunks_)), count_(std::exchange(o.count_, 0)), free_(std::move(o.free_)) {
        o.chunks_.clear();
        o.free_.clear();
    }
    StableHeap& operator=(StableHeap&& o) noexcept {
        if (this != &o) {
            destroy();
            chunks_ = std::move(o.chunks_);
            count_ = std::exchange(o.count_, 0);
            free_ = std::move(o.free_);
            o.chunks_.clear();
            o.free_.clear();
        }
        return *this;
    }
    StableHeap(const StableHeap&) = delete;
    StableHeap& operator=(const StableHeap&) = delete;
    ~StableHeap() { destroy(); }

    // Number of ids ever handed out (the next fresh id).
    uint64_t count() const { return count_; }
    size_t chunk_count() const { return chunks_.size(); }
    const std::vector<uint64_t>& free_ids() const { return free_; }

    struct Slot {
        uint64_t id;
        T* storage;   // uninitialised for a fresh id, the vacated element for a reused one
        bool reused;
    };

    // Takes the next id: the most recently freed one, else a fresh one (allocating a chunk
    // when the fresh id starts one).
    Slot reserve_slot() {
        if (!free_.empty()) {
            const uint64_t id = free_.back();
            free_.pop_back();
            ORVIK_ASSERT((id >> 8) < chunks_.size());
            return {id, slot_ptr(id), true};
        }
        const uint64_t id = count_;
        if ((id >> 8) == chunks_.size()) chunks_.push_back(new_chunk());
        count_ = id + 1;
        return {id, slot_ptr(id), false};
    }

    uint64_t insert(T&& value) {
        Slot s = reserve_slot();
        if (s.reused) std::destroy_at(s.storage);
        std::construct_at(s.storage, std::move(value));
        return s.id;
    }
    // The interned-string store's name for the same operation.
    uint64_t insert_str(T&& value) { return insert(std::move(value)); }

    T& get(uint64_t id) {
        if (id >= count_) [[unlikely]]
            detail::stable_heap_out_of_bounds("StableHeap::get - ", id);
        return checked_slot(id);
    }
    const T& get(uint64_t id) const { return const_cast<StableHeap*>(this)->get(id); }
    T& entry(uint64_t id) {
        if (id >= count_) [[unlikely]]
            detail::stable_heap_out_of_bounds("StableHeap::entry - ", id);
        return checked_slot(id);
    }

    // The slot of an id below count, without the count check (the caller has made it).
    T& checked_slot(uint64_t id) {
        ORVIK_ASSERT((id >> 8) < chunks_.size());
        return *slot_ptr(id);
    }
    const T& checked_slot(uint64_t id) const { return const_cast<StableHeap*>(this)->checked_slot(id); }
    T* slot_ptr(uint64_t id) const { return chunks_[id >> 8] + (id & 0xFF); }

    // The owner records a vacated id; it is the next one handed out.
    void push_free(uint64_t id) { free_.push_back(id); }

    // Loading: append the next slot (fresh id) without looking at the free list.
    Slot append_slot() {
        const uint64_t id = count_;
        if ((id >> 8) == chunks_.size()) chunks_.push_back(new_chunk());
        count_ = id + 1;
        return {id, slot_ptr(id), false};
    }
    void set_free_ids(std::vector<uint64_t> ids) { free_ = std::move(ids); }

private:
    static T* new_chunk() { return static_cast<T*>(detail::allocate_chunk(kChunkBytes, kChunkAlign)); }

    void destroy() {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint64_t i = 0; i < count_; ++i) std::destroy_at(slot_ptr(i));
        }
        for (T* c : chunks_) detail::free_chunk(c, kChunkBytes, kChunkAlign);
        chunks_.clear();
        count_ = 0;
        free_.clear();
    }

    std::vector<T*> chunks_;
    uint64_t count_ = 0;
    std::vector<uint64_t> free_;
};

}  // namespace orvik
