// Rebuilding a heap from a snapshot: the slots in id order, then the fields the snapshot saved.
// The slot decoder (snapshot code) pushes each slot as it reads it; `finish` rebuilds the free
// list and the identity indexes, fixes the entry pointers of every `Ref`, and refuses a heap
// that holds a collection's transient colours.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "orvik/heap/heap.h"

namespace orvik {

class HeapLoader {
public:
    // `announced_slots` is what the snapshot says it holds; at most 1 MiB worth of slots is
    // prepared before they are read, so a false count cannot make the loader allocate much.
    HeapLoader(ResourceTracker tracker, uint64_t announced_slots);

    // The next slot is absent (a freed id).
    void push_vacant();
    // The next slot holds an entry. `Ref` values inside the payload may be built with
    // `Value::ref_unresolved`: `finish` fills in their entry pointers.
    template <class T>
    void push_entry(uint64_t refcount, uint32_t readers, uint8_t colour, T&& payload) {
        using U = std::remove_cvref_t<T>;
        StableHeap<HeapEntry>::Slot s = heap_.entries_.append_slot();
        HeapId::from_index(s.id);
        HeapEntry* e = ::new (static_cast<void*>(s.storage)) HeapEntry;
        e->refcount = refcount;
        e->readers = readers;
        e->id = static_cast<uint32_t>(s.id);
        e->kind_byte = static_cast<uint8_t>(U::kKind);
        e->colour_byte = colour;
        e->rule = static_cast<uint8_t>(kind_info(U::kKind).candidate);
        e->slot_flags = 0;
        e->construct_payload(std::forward<T>(payload));
    }

    uint64_t slot_count() const { return heap_.entries_.count(); }
    // The slots pushed so far, for the checks made before `finish` resolves any reference.
    const StableHeap<HeapEntry>& slots() const { return heap_.entries_; }

    // Completes the heap. `saved_purple_count` is checked against nothing: the count is
    // recomputed from the colours, so the collector's bookkeeping always matches the entries.
    std::expected<Heap, std::string> finish(uint64_t saved_purple_count, uint32_t allocations_since_gc,
                                            std::optional<HeapId> timezone_utc, DecimalContexts decimal_contexts);

private:
    Heap heap_;
};

// The identity indexes of a loaded heap, rebuilt from its entries, or the refusal of a heap
// that holds a gray or white entry ("snapshot contains a transient GC color").
struct HeapIndexes {
    Heap::FunctionIndex functions;
    Heap::IdentityIndex identities;
    Heap::IdentityIndex class_types;
};
std::expected<HeapIndexes, std::string> rebuild_heap_indexes(const StableHeap<HeapEntry>& slots);

}  // namespace orvik
