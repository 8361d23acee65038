#include "orvik/types/hash_entries.h"

#include "orvik/runtime/resource.h"

namespace orvik {

void probe_slot_stale() { ORVIK_UNREACHABLE("a probe slot is used before the table next changes"); }

uint64_t table_growth_estimate(uint64_t length, uint64_t capacity, uint64_t entry_size, const HashIndex& index) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t extra = 0;
    if (length >= capacity) {
        const uint64_t grown = std::max({capacity > kMax / 2 ? kMax : capacity * 2,
                                         length == kMax ? kMax : length + 1, uint64_t{4}});
        // The whole new entry buffer: the old one is held until the entries are moved over.
        extra = grown > kMax / entry_size ? kMax : grown * entry_size;
    }
    if (index.allocated() && index.growth_left() == 0) {
        const uint64_t doubled = 2 * index.allocation_bytes();
        extra = extra > kMax - doubled ? kMax : extra + doubled;
    }
    return extra;
}

}  // namespace orvik
