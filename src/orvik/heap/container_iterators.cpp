#include "orvik/heap/container_iterators.h"

#include "orvik/types/iterators.h"

namespace orvik {

Value new_dict_key_iterator(HeapId dict, uint64_t entry_count, Heap& heap) {
    const Value iterator = heap.allocate_value(DictKeyIterator{dict, 0, entry_count, entry_count, 0});
    heap.inc_ref(dict);
    return iterator;
}

Value new_set_iterator(bool frozen, HeapId set, uint64_t entry_count, Heap& heap) {
    const Value iterator = heap.allocate_value(SetIterator{frozen ? 1u : 0u, set, 0, entry_count, entry_count, 0});
    heap.inc_ref(set);
    return iterator;
}

}  // namespace orvik
