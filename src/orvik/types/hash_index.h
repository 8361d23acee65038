// The open-addressing index of a hash table: entry positions keyed by the entries' stored
// hashes.
//
// Layout: a power-of-two number of buckets (at least 4), one control byte per bucket (empty,
// deleted, or a 7-bit tag of the hash) and one 64-bit position per bucket, in one allocation of
// 9 * buckets + 16 bytes. The 16 trailing control bytes mirror the first ones (byte
// `buckets + j` is the control byte of bucket `j mod buckets`), so the 16 control bytes from any
// bucket on can be read in one load, wrapping past the end; the figure that memory pre-checks use
// is exact.
//
// Lookups probe in groups of 16 buckets: the group at the bucket chosen by the mixed hash, then
// groups 16, 48, 96, ... buckets further (triangular steps, which reach every group when the
// buckets are a power of two). Within a group, the buckets whose tag matches are reported in
// bucket order; a group that holds an empty bucket ends the probe. An insertion takes the first
// empty or deleted bucket along the same sequence. An erased bucket becomes empty when no run of
// 16 non-empty buckets passes through it (then no probe sequence can have skipped past it), and
// deleted otherwise. The index has room for seven eighths of its buckets (all but one below 8
// buckets); an insertion into a never-used bucket when no room is left first grows it: to twice
// the buckets, or a re-hash in place when deleted buckets used the room up.
//
// The index never reads a key: growing re-hashes positions through a callback that gives the
// stored hash of the entry at a position.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orvik_platform/panic.h"

namespace orvik {

// Masks over 16 consecutive control bytes: bit j stands for the byte at offset j. The portable
// form compares byte by byte; the SSE2 form (x86-64) compares all 16 at once.
struct PortableCtrlGroup {
    uint8_t bytes[16];
    explicit PortableCtrlGroup(const uint8_t* p) { std::memcpy(bytes, p, 16); }
    uint32_t match(uint8_t tag) const {
        uint32_t m = 0;
        for (uint32_t j = 0; j < 16; ++j) m |= uint32_t{bytes[j] == tag} << j;
        return m;
    }
    // Empty and deleted buckets are the control bytes with the high bit set.
    uint32_t match_free() const {
        uint32_t m = 0;
        for (uint32_t j = 0; j < 16; ++j) m |= static_cast<uint32_t>(bytes[j] >> 7) << j;
        return m;
    }
};

#if defined(__SSE2__)
struct Sse2CtrlGroup {
    __m128i bytes;
    explicit Sse2CtrlGroup(const uint8_t* p) : bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    uint32_t match(uint8_t tag) const {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(tag)))));
    }
    uint32_t match_free() const { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }
};
using CtrlGroup = Sse2CtrlGroup;
#else
using CtrlGroup = PortableCtrlGroup;
#endif

class HashIndex {
public:
    static constexpr uint8_t kEmpty = 0x80;
    static constexpr uint8_t kDeleted = 0xFE;
    static constexpr uint64_t kGroup = 16;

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
        uint64_t i = mixed & bucket_mask_;
        for (uint64_t step = 0; step <= bucket_mask_; step += kGroup) {
            const CtrlGroup g(ctrl_ + i);
            for (uint32_t m = g.match(tag) & window_; m != 0; m &= m - 1) {
                if (f(slots_[(i + static_cast<uint64_t>(std::countr_zero(m))) & bucket_mask_])) return;
            }
            if ((g.match(kEmpty) & window_) != 0) return;
            i = (i + step + kGroup) & bucket_mask_;
        }
    }

    // Stores `position` under `hash`; `hash_at(position)` gives the stored hash of any position
    // already in the index (used when it grows).
    template <class HashAt>
    void insert(uint64_t hash, uint64_t position, HashAt&& hash_at) {
        if (!allocated()) allocate(4);
        const uint64_t mixed = mix(hash);
        uint64_t i = find_free(mixed);
        if (growth_left_ == 0 && ctrl_[i] == kEmpty) [[unlikely]] {
            grow(hash_at);
            i = find_free(mixed);
        }
        if (ctrl_[i] == kEmpty) --growth_left_;
        set_ctrl(i, tag_of(mixed));
        slots_[i] = position;
        ++items_;
    }

    // Erases the bucket that holds `position` under `hash`; the position must be stored.
    void erase(uint64_t hash, uint64_t position) {
        ORVIK_ASSERT(allocated());
        const uint64_t mixed = mix(hash);
        const uint8_t tag = tag_of(mixed);
        uint64_t i = mixed & bucket_mask_;
        for (uint64_t step = 0; step <= bucket_mask_; step += kGroup) {
            const CtrlGroup g(ctrl_ + i);
            for (uint32_t m = g.match(tag) & window_; m != 0; m &= m - 1) {
                const uint64_t b = (i + static_cast<uint64_t>(std::countr_zero(m))) & bucket_mask_;
                if (slots_[b] != position) continue;
                if (can_empty(b)) {
                    set_ctrl(b, kEmpty);
                    ++growth_left_;
                } else {
                    set_ctrl(b, kDeleted);
                }
                --items_;
                return;
            }
            if ((g.match(kEmpty) & window_) != 0) break;
            i = (i + step + kGroup) & bucket_mask_;
        }
        ORVIK_UNREACHABLE("an erased position is held by the index");
    }

    // Marks every bucket empty, keeping the allocation.
    void clear() {
        if (!allocated()) return;
        std::memset(ctrl_, kEmpty, bucket_mask_ + 1 + kGroup);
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

    // The first empty or deleted bucket along the probe sequence (one always exists: the room
    // is below the bucket count).
    uint64_t find_free(uint64_t mixed) const {
        uint64_t i = mixed & bucket_mask_;
        for (uint64_t step = 0;; step += kGroup) {
            const uint32_t m = CtrlGroup(ctrl_ + i).match_free() & window_;
            if (m != 0) return (i + static_cast<uint64_t>(std::countr_zero(m))) & bucket_mask_;
            i = (i + step + kGroup) & bucket_mask_;
        }
    }

    // Whether bucket `b` may become empty rather than deleted: the run of non-empty buckets
    // through it is shorter than a group, so no probe ever passed it by. In an index of at most
    // 16 buckets every group sees every bucket, and one is always empty.
    bool can_empty(uint64_t b) const {
        if (bucket_mask_ < kGroup) return true;
        const uint32_t before = CtrlGroup(ctrl_ + ((b - kGroup) & bucket_mask_)).match(kEmpty);
        const uint32_t after = CtrlGroup(ctrl_ + b).match(kEmpty);
        const int run = std::countl_zero(static_cast<uint16_t>(before)) + std::countr_zero(after | 0x10000u);
        return run < static_cast<int>(kGroup);
    }

    // Sets the control byte of bucket `b` and its mirrors past the end.
    void set_ctrl(uint64_t b, uint8_t c) {
        ctrl_[b] = c;
        const uint64_t buckets = bucket_mask_ + 1;
        for (uint64_t m = b + buckets; m < buckets + kGroup; m += buckets) ctrl_[m] = c;
    }

    void allocate(uint64_t buckets) {
        const uint64_t bytes = 9 * buckets + kGroup;
        auto* block = new unsigned char[bytes];
        slots_ = reinterpret_cast<uint64_t*>(block);
        ctrl_ = block + 8 * buckets;
        std::memset(ctrl_, kEmpty, buckets + kGroup);
        bucket_mask_ = buckets - 1;
        window_ = buckets >= kGroup ? 0xFFFFu : (uint32_t{1} << buckets) - 1;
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
            if (c & 0x80) continue;
            const uint64_t position = old.slots_[i];
            const uint64_t mixed = mix(hash_at(position));
            const uint64_t j = find_free(mixed);
            set_ctrl(j, c);
            slots_[j] = position;
        }
        growth_left_ -= old.items_;
        items_ = old.items_;
    }

    void take(HashIndex& o) {
        ctrl_ = std::exchange(o.ctrl_, nullptr);
        slots_ = std::exchange(o.slots_, nullptr);
        bucket_mask_ = std::exchange(o.bucket_mask_, 0);
        window_ = std::exchange(o.window_, 0);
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
    // The bits of a group that stand for distinct buckets (fewer than 16 in a small index).
    uint32_t window_ = 0;
    uint64_t growth_left_ = 0;
    uint64_t items_ = 0;
};

}  // namespace orvik
