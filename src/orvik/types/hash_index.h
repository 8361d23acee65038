// The open-addressing index of a hash table: entry positions keyed by the entries' stored
// hashes.
//
// Layout: a power-of-two number of buckets (at least 4), one control byte per bucket (empty,
// deleted, or a 7-bit tag of the hash) and one 64-bit position per bucket, in one allocation of
// 9 * buckets + 16 bytes (the 16 trailing control bytes are padding, so the figure that memory
// pre-checks use is exact). A lookup walks the probe sequence of a hash (linear, from a bucket
// chosen by the mixed hash) and stops at the first empty bucket; only buckets whose tag matches
// are reported. The index has room for seven eighths of its buckets (all but one below 8
// buckets); an insertion into a never-used bucket when no room is left first grows it: to twice
// the buckets, or a re-hash in place when deleted buckets used the room up.
//
// The index never reads a key: growing re-hashes positions through a callback that gives the
// stored hash of the entry at a position.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "orvik_platform/panic.h"

namespace orvik {

class HashIndex {
public:
    static constexpr uint8_t kEmpty = 0x80;
    static constexpr uint8_t kDeleted = 0xFE;

    HashIndex() = default;
    HashIndex(HashIndex&& o) noexcept { take(o); }
    HashIndex& operator=(HashIndex&& o) noexcept {
        if (this != &o) {
            free_storage();
            take(o);
        }
        return *this;
    }
    HashIndex(const HashIndex&) = delete;
    HashIndex& operator=(const HashIndex&) = delete;
    ~HashIndex() { free_storage(); }

    // An index with room for at least `n` positions (no allocation for 0).
    static HashIndex with_capacity(uint64_t n) {
        HashIndex index;
        if (n != 0) index.allocate(buckets_for(n));
        return index;
    }

    bool allocated() const { return ctrl_ != nullptr; }
    uint64_t bucket_mask() const { return bucket_mask_; }
    uint64_t growth_left() const { return growth_left_; }
    uint64_t items() const { return items_; }
    // The bytes the allocation takes: 9 * buckets + 16, 0 while unallocated.
    uint64_t allocation_bytes() const { return allocated() ? 9 * (bucket_mask_ + 1) + 16 : 0; }

    // Calls `f(position)` for each position stored under a tag match of `hash`, in probe order,
    // until `f` returns true. Runs no other code, so `f` must not change the index.
    template <class F>
    void for_each_candidate(uint64_t hash, F&& f) const {
        if (!allocated()) return;
        const uint64_t mixed = mix(hash);
        const uint8_t tag = tag_of(mixed);
        for (uint64_t i = mixed & bucket_mask_, n = 0; n <= bucket_mask_; i = (i + 1) & bucket_mask_, ++n) {
            const uint8_t c = ctrl_[i];
            if (c == kEmpty) return;
            if (c == tag && f(slots_[i])) return;
        }
    }

    // Stores `position` under `hash`; `hash_at(position)` gives the stored hash of any position
    // already in the index (used when it grows).
    template <class HashAt>
    void insert(uint64_t hash, uint64_t position, HashAt&& hash_at) {
        if (!allocated()) allocate(4);
        uint64_t i = find_free(hash);
        if (growth_left_ == 0 && ctrl_[i] == kEmpty) {
            grow(hash_at);
            i = find_free(hash);
        }
        if (ctrl_[i] == kEmpty) --growth_left_;
        ctrl_[i] = tag_of(mix(hash));
        slots_[i] = position;
        ++items_;
    }

    // Erases the bucket that holds `position` under `hash`; the position must be stored.
    void erase(uint64_t hash, uint64_t position) {
        ORVIK_ASSERT(allocated());
        const uint64_t mixed = mix(hash);
        const uint8_t tag = tag_of(mixed);
        for (uint64_t i = mixed & bucket_mask_, n = 0; n <= bucket_mask_; i = (i + 1) & bucket_mask_, ++n) {
            const uint8_t c = ctrl_[i];
            if (c == kEmpty) break;
            if (c == tag && slots_[i] == position) {
                // A bucket followed by an empty one ends no other probe sequence: it can be empty.
                if (ctrl_[(i + 1) & bucket_mask_] == kEmpty) {
                    ctrl_[i] = kEmpty;
                    ++growth_left_;
                } else {
                    ctrl_[i] = kDeleted;
                }
                --items_;
                return;
            }
        }
        ORVIK_UNREACHABLE("an erased position is held by the index");
    }

    // Marks every bucket empty, keeping the allocation.
    void clear() {
        if (!allocated()) return;
        std::memset(ctrl_, kEmpty, bucket_mask_ + 1);
        items_ = 0;
        growth_left_ = room_of(bucket_mask_ + 1);
    }

    // The room an index of `buckets` buckets has.
    static uint64_t room_of(uint64_t buckets) { return buckets < 8 ? buckets - 1 : buckets / 8 * 7; }

private:
    static uint64_t mix(uint64_t h) {
        h ^= h >> 32;
        h *= 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }
    static uint8_t tag_of(uint64_t mixed) { return static_cast<uint8_t>(mixed >> 57); }

    static uint64_t buckets_for(uint64_t n) {
        if (n > (uint64_t{1} << 60)) ORVIK_UNREACHABLE("Hash table capacity overflow");
        uint64_t b = 4;
        while (room_of(b) < n) b *= 2;
        return b;
    }

    uint64_t find_free(uint64_t hash) const {
        for (uint64_t i = mix(hash) & bucket_mask_;; i = (i + 1) & bucket_mask_) {
            if (ctrl_[i] == kEmpty || ctrl_[i] == kDeleted) return i;
        }
    }

    void allocate(uint64_t buckets) {
        const uint64_t bytes = 9 * buckets + 16;
        auto* block = new unsigned char[bytes];
        slots_ = reinterpret_cast<uint64_t*>(block);
        ctrl_ = block + 8 * buckets;
        std::memset(ctrl_, kEmpty, buckets + 16);
        bucket_mask_ = buckets - 1;
        growth_left_ = room_of(buckets);
        items_ = 0;
    }

    template <class HashAt>
    void grow(HashAt& hash_at) {
        const uint64_t old_buckets = bucket_mask_ + 1;
        // Deleted buckets took the room: re-hash at the same size; else double.
        const uint64_t buckets = items_ + 1 > room_of(old_buckets) / 2 ? old_buckets * 2 : old_buckets;
        if (buckets > (uint64_t{1} << 60)) ORVIK_UNREACHABLE("Hash table capacity overflow");
        HashIndex old = std::move(*this);
        allocate(buckets);
        for (uint64_t i = 0; i < old_buckets; ++i) {
            const uint8_t c = old.ctrl_[i];
            if (c == kEmpty || c == kDeleted) continue;
            const uint64_t position = old.slots_[i];
            const uint64_t h = hash_at(position);
            const uint64_t j = find_free(h);
            ctrl_[j] = c;
            slots_[j] = position;
            --growth_left_;
            ++items_;
        }
    }

    void take(HashIndex& o) {
        ctrl_ = std::exchange(o.ctrl_, nullptr);
        slots_ = std::exchange(o.slots_, nullptr);
        bucket_mask_ = std::exchange(o.bucket_mask_, 0);
        growth_left_ = std::exchange(o.growth_left_, 0);
        items_ = std::exchange(o.items_, 0);
    }
    void free_storage() {
        if (slots_) delete[] reinterpret_cast<unsigned char*>(slots_);
        slots_ = nullptr;
        ctrl_ = nullptr;
    }

    uint8_t* ctrl_ = nullptr;
    uint64_t* slots_ = nullptr;
    uint64_t bucket_mask_ = 0;
    uint64_t growth_left_ = 0;
    uint64_t items_ = 0;
};

}  // namespace orvik
