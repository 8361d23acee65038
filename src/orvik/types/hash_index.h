// The open-addressing index of a hash table: entry positions keyed by the entries' stored
// hashes.
//
// Layout: a power-of-two number of buckets (at least 4) in groups of 16 (one group, partly used,
// below 16 buckets). A group is 16 control bytes (empty, deleted, or a 7-bit tag of the hash)
// followed by the 32-bit positions of its buckets, 80 bytes in all, so that a lookup finds the
// tags it compares and the position it reads next to each other. The memory pre-checks count an
// index of b buckets as 9 * b + 16 bytes, more than it takes (5 * b + 16 at most).
//
// Lookups probe whole groups: the group chosen by the hash's own bits (`home_group`), then groups 1, 3, 6, ...
// further on (triangular steps, which reach every group when their number is a power of two).
// Within a group, the buckets whose tag matches are reported in bucket order; a group that holds
// an empty bucket ends the probe. An insertion takes the first empty or deleted bucket along the
// same sequence. An erased bucket becomes empty when its group holds an empty bucket already (no
// probe ever passed a group with an empty bucket, and none can pass it later), and deleted
// otherwise. The index has room for seven eighths of its buckets (all but one below 8 buckets);
// an insertion into a never-used bucket when no room is left first grows it: to twice the
// buckets (four times from the smallest index, 4 to 16: a small table that keeps filling skips
// the 8-bucket step, and the 80 bytes of one full group stay within the pre-check's figure for
// doubling 4 buckets), or a re-hash in place when deleted buckets used the room up.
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
// form compares byte by byte; the SSE2 form (x86-64) compares all 16 at once. A control byte is
// changed by writing its whole group back (`store_with`): the next probe of the group, often the
// next operation's when keys in order share it, reads the 16 bytes in one load, which the
// processor can serve from a store of the same 16 bytes still in flight but not from a narrower
// one (it would wait for the byte's store to reach the cache).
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
    // Writes the group back to `p` with the byte at `lane` set to `value`.
    void store_with(uint8_t* p, uint32_t lane, uint8_t value) {
        bytes[lane] = value;
        std::memcpy(p, bytes, 16);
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
    void store_with(uint8_t* p, uint32_t lane, uint8_t value) {
        const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i at = _mm_cmpeq_epi8(lanes, _mm_set1_epi8(static_cast<char>(lane)));
        const __m128i merged =
            _mm_or_si128(_mm_and_si128(at, _mm_set1_epi8(static_cast<char>(value))), _mm_andnot_si128(at, bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), merged);
    }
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

    bool allocated() const { return block_ != nullptr; }
    uint64_t bucket_mask() const { return bucket_mask_; }
    uint64_t growth_left() const { return growth_left_; }
    uint64_t items() const { return items_; }
    // The bytes the memory pre-checks count for the index: 9 * buckets + 16, 0 while unallocated.
    uint64_t allocation_bytes() const { return allocated() ? 9 * (bucket_mask_ + 1) + 16 : 0; }

    // Calls `f(position)` for each position stored under a tag match of `hash`, in probe order,
    // until `f` returns true. Runs no other code, so `f` must not change the index.
    template <class F>
    void for_each_candidate(uint64_t hash, F&& f) const {
        if (!allocated()) return;
        const uint8_t tag = tag_of(mix(hash));
        uint64_t g = home_group(hash);
        for (uint64_t step = 1;; ++step) {
            const uint8_t* ctrl = group_ctrl(g);
            const CtrlGroup bytes(ctrl);
            for (uint32_t m = bytes.match(tag) & window_; m != 0; m &= m - 1) {
                const uint32_t lane = static_cast<uint32_t>(std::countr_zero(m));
                if (f(uint64_t{lane_position(ctrl, lane)})) {
                    found_bucket_ = g * kGroup + lane;
                    return;
                }
            }
            if ((bytes.match(kEmpty) & window_) != 0 || step > group_mask_) return;
            g = (g + step) & group_mask_;
        }
    }

    // Stores `position` under `hash`; `hash_at(position)` gives the stored hash of any position
    // already in the index (used when it grows).
    template <class HashAt>
    void insert(uint64_t hash, uint64_t position, HashAt&& hash_at) {
        if (position > UINT32_MAX) [[unlikely]]
            ORVIK_UNREACHABLE("Hash table capacity overflow");
        if (!allocated()) allocate(4);
        uint64_t b = find_free(hash);
        if (growth_left_ == 0 && *ctrl_of(b) == kEmpty) [[unlikely]] {
            grow(hash_at);
            b = find_free(hash);
        }
        fill(b, tag_of(mix(hash)), position);
    }

    // `insert` into an index that has room left (`growth_left() != 0`): it never grows, so no
    // stored hash is read.
    void insert_with_room(uint64_t hash, uint64_t position) {
        if (position > UINT32_MAX || growth_left_ == 0) [[unlikely]]
            ORVIK_UNREACHABLE("an insertion with room finds the index full");
        uint64_t g = home_group(hash);
        for (uint64_t step = 1;; ++step) {
            uint8_t* const ctrl = group_ctrl(g);
            CtrlGroup bytes(ctrl);
            const uint32_t m = bytes.match_free() & window_;
            if (m != 0) {
                const auto lane = static_cast<uint32_t>(std::countr_zero(m));
                if (ctrl[lane] == kEmpty) --growth_left_;
                occupy_lane(ctrl, bytes, lane, tag_of(mix(hash)), static_cast<uint32_t>(position));
                ++items_;
                return;
            }
            g = (g + step) & group_mask_;
        }
    }

    // Stores positions 0 to `n` - 1 (`hash_at(p)` the hash of position p) into an empty index
    // with room for them. The index's shape and counters stay in locals over the loop: the stores
    // into the groups go through byte pointers, which would make the compiler read them again at
    // every position.
    template <class HashAt>
    void insert_all(uint64_t n, HashAt&& hash_at) {
        if (items_ != 0 || n > growth_left_) [[unlikely]]
            ORVIK_UNREACHABLE("positions stored at once go into an empty index with room for them");
        uint8_t* const block = block_;
        const uint64_t group_mask = group_mask_;
        const uint32_t window = window_;
        for (uint64_t p = 0; p < n; ++p) {
            const uint64_t hash = hash_at(p);
            uint64_t g = home_group_of(hash, group_mask);
            for (uint64_t step = 1;; ++step) {
                uint8_t* const ctrl = block + g * kGroupBytes;
                // An empty index has no deleted buckets: every free one is empty.
                CtrlGroup bytes(ctrl);
                const uint32_t m = bytes.match_free() & window;
                if (m != 0) {
                    const auto lane = static_cast<uint32_t>(std::countr_zero(m));
                    occupy_lane(ctrl, bytes, lane, tag_of(mix(hash)), static_cast<uint32_t>(p));
                    break;
                }
                g = (g + step) & group_mask;
            }
        }
        growth_left_ -= n;
        items_ = n;
    }

    // Erases the bucket that holds `position` under `hash`; the position must be stored. The
    // bucket where the last walk stopped is tried first: a lookup followed by the removal of what
    // it found probes once.
    void erase(uint64_t hash, uint64_t position) {
        ORVIK_ASSERT(allocated());
        if (found_bucket_ <= bucket_mask_ && (*ctrl_of(found_bucket_) & 0x80) == 0 &&
            position_at(found_bucket_) == position) {
            erase_bucket(found_bucket_);
            return;
        }
        const uint8_t tag = tag_of(mix(hash));
        uint64_t g = home_group(hash);
        for (uint64_t step = 1; step <= group_mask_ + 1; ++step) {
            const uint8_t* ctrl = group_ctrl(g);
            const CtrlGroup bytes(ctrl);
            for (uint32_t m = bytes.match(tag) & window_; m != 0; m &= m - 1) {
                const uint32_t lane = static_cast<uint32_t>(std::countr_zero(m));
                if (lane_position(ctrl, lane) != position) continue;
                erase_bucket(g * kGroup + lane);
                return;
            }
            if ((bytes.match(kEmpty) & window_) != 0) break;
            g = (g + step) & group_mask_;
        }
        ORVIK_UNREACHABLE("an erased position is held by the index");
    }

    // Marks every bucket empty, keeping the allocation.
    void clear() {
        if (!allocated()) return;
        for (uint64_t g = 0; g <= group_mask_; ++g) std::memset(group_ctrl(g), kEmpty, kGroup);
        items_ = 0;
        growth_left_ = room_of(bucket_mask_ + 1);
    }

    // The room an index of `buckets` buckets has.
    static uint64_t room_of(uint64_t buckets) { return buckets < 8 ? buckets - 1 : buckets / 8 * 7; }

private:
    static constexpr uint64_t kGroupBytes = kGroup + 4 * kGroup;

    static uint64_t mix(uint64_t h) {
        h ^= h >> 32;
        h *= 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }
    static uint8_t tag_of(uint64_t mixed) { return static_cast<uint8_t>(mixed >> 57); }
    // The group a probe starts at: the hash's own bits above the lowest four, folded with two
    // higher slices, so that ints near each other (which hash to themselves) start in the same or
    // nearby groups and a walk over them in order touches the index in address order, while keys
    // that differ only in high bits (multiples of a large power of two) still spread. The tag
    // comes from the mixed hash, so keys sharing a group still tell apart by it.
    uint64_t home_group(uint64_t hash) const { return home_group_of(hash, group_mask_); }
    static uint64_t home_group_of(uint64_t hash, uint64_t group_mask) {
        return ((hash >> 4) ^ (hash >> 24) ^ (hash >> 44)) & group_mask;
    }

    static uint64_t buckets_for(uint64_t n) {
        if (n > (uint64_t{1} << 32)) ORVIK_UNREACHABLE("Hash table capacity overflow");
        uint64_t b = 4;
        while (room_of(b) < n) b *= 2;
        return b;
    }

    uint8_t* group_ctrl(uint64_t g) const { return block_ + g * kGroupBytes; }
    static uint32_t lane_position(const uint8_t* ctrl, uint32_t lane) {
        uint32_t p;
        std::memcpy(&p, ctrl + kGroup + 4 * lane, sizeof p);
        return p;
    }
    // Takes the bucket at `lane` of the group at `ctrl` (read into `bytes`) for `position` under
    // `tag`: the control byte by its whole group (`store_with`), then the position.
    static void occupy_lane(uint8_t* ctrl, CtrlGroup& bytes, uint32_t lane, uint8_t tag, uint32_t position) {
        bytes.store_with(ctrl, lane, tag);
        std::memcpy(ctrl + kGroup + 4 * lane, &position, sizeof position);
    }
    uint8_t* ctrl_of(uint64_t b) const { return group_ctrl(b / kGroup) + b % kGroup; }
    uint32_t position_at(uint64_t b) const { return lane_position(group_ctrl(b / kGroup), static_cast<uint32_t>(b % kGroup)); }

    void fill(uint64_t b, uint8_t tag, uint64_t position) {
        uint8_t* const ctrl = group_ctrl(b / kGroup);
        const auto lane = static_cast<uint32_t>(b % kGroup);
        if (ctrl[lane] == kEmpty) --growth_left_;
        CtrlGroup bytes(ctrl);
        occupy_lane(ctrl, bytes, lane, tag, static_cast<uint32_t>(position));
        ++items_;
    }

    // The first empty or deleted bucket along the probe sequence (one always exists: the room
    // is below the bucket count).
    uint64_t find_free(uint64_t hash) const {
        uint64_t g = home_group(hash);
        for (uint64_t step = 1;; ++step) {
            const uint32_t m = CtrlGroup(group_ctrl(g)).match_free() & window_;
            if (m != 0) return g * kGroup + static_cast<uint64_t>(std::countr_zero(m));
            g = (g + step) & group_mask_;
        }
    }

    void erase_bucket(uint64_t b) {
        uint8_t* const ctrl = group_ctrl(b / kGroup);
        const auto lane = static_cast<uint32_t>(b % kGroup);
        CtrlGroup bytes(ctrl);
        if ((bytes.match(kEmpty) & window_) != 0) {
            bytes.store_with(ctrl, lane, kEmpty);
            ++growth_left_;
        } else {
            bytes.store_with(ctrl, lane, kDeleted);
        }
        --items_;
    }

    void allocate(uint64_t buckets) {
        const uint64_t groups = buckets < kGroup ? 1 : buckets / kGroup;
        // Below 16 buckets the one group holds only the positions it uses.
        const uint64_t bytes = buckets < kGroup ? kGroup + 4 * buckets : groups * kGroupBytes;
        block_ = new uint8_t[bytes];
        bucket_mask_ = buckets - 1;
        group_mask_ = groups - 1;
        window_ = buckets >= kGroup ? 0xFFFFu : (uint32_t{1} << buckets) - 1;
        for (uint64_t g = 0; g < groups; ++g) std::memset(group_ctrl(g), kEmpty, kGroup);
        growth_left_ = room_of(buckets);
        items_ = 0;
    }

    template <class HashAt>
    void grow(HashAt& hash_at) {
        const uint64_t old_buckets = bucket_mask_ + 1;
        // Deleted buckets took the room: re-hash at the same size; else double (the smallest
        // index goes to one full group at once).
        const uint64_t buckets = items_ + 1 <= room_of(old_buckets) / 2 ? old_buckets
                                 : old_buckets == 4                     ? kGroup
                                                                        : old_buckets * 2;
        if (buckets > (uint64_t{1} << 33)) ORVIK_UNREACHABLE("Hash table capacity overflow");
        HashIndex old = std::move(*this);
        allocate(buckets);
        for (uint64_t b = 0; b < old_buckets; ++b) {
            const uint8_t c = *old.ctrl_of(b);
            if (c & 0x80) continue;
            const uint64_t position = old.position_at(b);
            fill(find_free(hash_at(position)), c, position);
        }
    }

    void take(HashIndex& o) {
        block_ = std::exchange(o.block_, nullptr);
        bucket_mask_ = std::exchange(o.bucket_mask_, 0);
        group_mask_ = std::exchange(o.group_mask_, 0);
        window_ = std::exchange(o.window_, 0);
        growth_left_ = std::exchange(o.growth_left_, 0);
        items_ = std::exchange(o.items_, 0);
        found_bucket_ = std::exchange(o.found_bucket_, 0);
    }
    void free_storage() {
        delete[] block_;
        block_ = nullptr;
    }

    uint8_t* block_ = nullptr;
    uint64_t bucket_mask_ = 0;
    uint64_t group_mask_ = 0;
    // The bits of a group that stand for distinct buckets (fewer than 16 in a small index).
    uint32_t window_ = 0;
    uint64_t growth_left_ = 0;
    uint64_t items_ = 0;
    // The bucket of the candidate a walk last stopped at: a hint for `erase`, checked before use
    // (every live position is held by exactly one bucket).
    mutable uint64_t found_bucket_ = 0;
};

}  // namespace orvik
