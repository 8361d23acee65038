// Copies of set and dict storage under the run's resource limits.
//
// A copy clones every live entry (heap references gain a count) into a fresh, compacted table
// in the source's order, reusing the stored hashes, so no user `__hash__` or `__eq__` runs. The
// memory the copy will take (48 bytes an entry for a set, 64 for a dict, plus 32) is checked
// against the memory limit before anything is allocated; with a time limit the clock is
// checked before every 64th entry, and a copy stopped by it releases what it had cloned.
#pragma once

#include <cstdint>
#include <expected>

#include "orvik/errors/run_error.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

class Heap;

std::expected<SetStorage, RunError> clone_checked(const SetStorage& source, Heap& heap);
std::expected<DictStorage, RunError> clone_checked(const DictStorage& source, Heap& heap);

// The bytes a copy of `live` entries of `entry_bytes` each is estimated to take, saturating.
uint64_t table_copy_estimate(uint64_t live, uint64_t entry_bytes);

}  // namespace orvik
