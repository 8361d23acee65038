// The heap record and the resource tracker.
//
//   Heap      {"entries": [null | {"R": refcount, "D": HeapData, "C": "B" | "P"}...],
//              "tracker": ResourceTracker, "purple_count": u64, "allocations_since_gc": u32,
//              "timezone_utc": HeapId or null, "decimal_contexts": [4 x (HeapId or null)]}
//   HeapData  {kind name: payload}, the 71 kind names of heap/heap_kinds.h
//   Tracker   {"execution_clock": "wall" | "cpu", "limits": RunLimits,
//              "total_execution_time": Duration, "feed_execution_time": Duration,
//              "recursion_limit_override": u64 or null}
//   RunLimits {"max_feed_duration", "max_turn_duration": Duration or null, "max_memory",
//              "gc_interval": u64 or null, "max_recursion_depth", "max_suspensions": u64,
//              "max_total_sleep": Duration or null}
//
// Slot i of "entries" is HeapId i again. The loaded heap is checked before it is handed out:
// no transient collector colours, no reference to a free or missing slot, each stored count at
// least the references the heap itself holds (and never 0 on an occupied slot), a dict whose
// entries hold references has its contains-references flag set, a deleted entry holds nothing,
// and every id names a live entry of the kind its holder requires (heap_kinds.h). The purple
// count is recomputed from the colours.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "orvik/heap/heap.h"
#include "orvik/runtime/resource.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"

namespace orvik {
class Interns;
}

namespace orvik::snapshot {

cbor::DecodeResult<Heap> read_heap(SnapshotDecoder& in);
// The heap record, and the "entries" array alone (null for a free slot, {"R", "D", "C"} for a live
// one). A heap holding an object with no snapshot form is refused with the reason; `interns`
// gives the texts of the interned strings that string iterators walk.
std::expected<void, std::string> write_heap(cbor::Encoder& out, Heap& heap, const Interns* interns);
std::expected<void, std::string> write_heap_entries(cbor::Encoder& out, const StableHeap<HeapEntry>& slots,
                                                    const Interns* interns);

// The checks of a loaded heap against the loaded interns (call once both are read and
// `check_interned_ids` passed): each function object's function exists, its defaults are as many
// as the function's and its cells (none without a closure) as many as its free variables, a coroutine not yet
// started holds the function's whole namespace, and a string iterator over an interned string
// stands on a character boundary of it. Then the stored hash of every dict key, set element and
// cache key that is hashed without running code (numbers, strings, bytes, big integers) is
// replaced by the one this build computes, and the tables whose hashes changed are re-indexed.
cbor::DecodeResult<void> check_heap_against_interns(Heap& heap, const Interns& interns);

// The exact count check, once the whole session is read: every live entry's stored count must be
// the references the heap's own entries and caches (the UTC time zone, the decimal contexts) hold
// to it plus those in `outside` (one element per reference the rest of the session holds:
// globals, frames, stacks, pending effects). Too high a count would keep an object alive for
// ever, too low one would free it while still held.
cbor::DecodeResult<void> check_heap_counts(Heap& heap, std::span<const HeapId> outside);

void write_run_limits(cbor::Encoder& out, const TrackerLimits& limits);
cbor::DecodeResult<TrackerLimits> read_run_limits(cbor::Decoder& in);
// The tracker comes back with its clock stopped and the turn's time at zero.
void write_resource_tracker(cbor::Encoder& out, const ResourceTracker& tracker);
cbor::DecodeResult<ResourceTracker> read_resource_tracker(cbor::Decoder& in);

}  // namespace orvik::snapshot
