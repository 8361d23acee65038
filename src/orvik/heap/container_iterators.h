// The iterators that iterating a dict (or its keys view), a set or a frozenset makes: a new heap
// entry that holds one count of the container, so the container lives as long as the iterator.
#pragma once

#include <cstdint>

#include "orvik/heap/heap.h"

namespace orvik {

// The container's id must name a live entry (a broken invariant otherwise).
Value new_dict_key_iterator(HeapId dict, uint64_t entry_count, Heap& heap);
Value new_set_iterator(bool frozen, HeapId set, uint64_t entry_count, Heap& heap);

}  // namespace orvik
