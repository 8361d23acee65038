// The flat open-addressing maps of the constraint builders: an interning index over 16-byte
// nodes kept in the builder's own node list, and a map from 64-bit keys to 32-bit values (the
// and/or/not memos, keyed by an ordered pair of ids). Both only grow.
#pragma once

#include <cstdint>
#include <vector>

#include "yarl_query/hash.h"

namespace zu::core {

// Four u32 words: an atom and three children.
struct DiagramNode {
    uint32_t atom = 0;
    uint32_t first = 0;
    uint32_t middle = 0;
    uint32_t last = 0;
    bool operator==(const DiagramNode&) const = default;
    uint64_t hash() const {
        yarl::query::Hasher h;
        h.write_u64(uint64_t(atom) << 32 | first);
        h.write_u64(uint64_t(middle) << 32 | last);
        return h.finish();
    }
};
static_assert(sizeof(DiagramNode) == 16);

// The ids of the nodes of one list, found by content.
class NodeInternIndex {
public:
    // The id of a node equal to `node` in `nodes`, or none (~0u).
    uint32_t find(const std::vector<DiagramNode>& nodes, const DiagramNode& node, uint64_t hash) const;
    void insert(const std::vector<DiagramNode>& nodes, uint32_t id, uint64_t hash);
    size_t heap_bytes() const { return slots_.capacity() * sizeof(uint32_t); }

private:
    void grow(const std::vector<DiagramNode>& nodes);
    std::vector<uint32_t> slots_;  // id + 1; 0 is empty
    size_t count_ = 0;
};

class U64Map {
public:
    static constexpr uint32_t kAbsent = ~0u;
    uint32_t find(uint64_t key) const;
    void insert(uint64_t key, uint32_t value);
    size_t size() const { return count_; }
    size_t heap_bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    struct Slot {
        uint64_t key;
        uint32_t value;
        bool used;
    };
    static uint64_t mix(uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        return key;
    }
    void grow();
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// The memo key of an unordered pair of ids.
inline uint64_t ordered_pair_key(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

}  // namespace zu::core
