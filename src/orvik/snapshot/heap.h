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
// and a dict view names a dict. The purple count is recomputed from the colours.
#pragma once

#include "orvik/heap/heap.h"
#include "orvik/runtime/resource.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

cbor::DecodeResult<Heap> read_heap(SnapshotDecoder& in);

void write_run_limits(cbor::Encoder& out, const TrackerLimits& limits);
cbor::DecodeResult<TrackerLimits> read_run_limits(cbor::Decoder& in);
// The tracker comes back with its clock stopped and the turn's time at zero.
void write_resource_tracker(cbor::Encoder& out, const ResourceTracker& tracker);
cbor::DecodeResult<ResourceTracker> read_resource_tracker(cbor::Decoder& in);

}  // namespace orvik::snapshot
