// The payloads of the async scheduler's heap objects: the Python-visible task, the gather, host
// and wait futures, with their states and the parties that wait on them.
//
//   Task            {"task_id": u32 or null, "coroutine_id": id, "name", "state", "awaiters": [Awaiter]}
//                   state "Pending" | {"Completed": V} | {"Failed": RunError}
//   GatherFuture    {"items": [id], "state": "Pending" | {"Awaited": {"awaiter", "pending_children":
//                    {child id: [position]}, "results": [V or null]}} | {"Completed": V} | {"Failed": RunError}}
//   ExternalFuture  {"call_id": u32, "state": {"Pending": {"awaiter": Awaiter or null}} | {"Resolved": V}
//                    | {"Failed": RunError}, "sleep_result": V or null, "is_sleep": bool}
//   WaitFuture      {"state": {"Unawaited": {"fs", "return_when": V or null, "timer": id or null, "timed_out"}}
//                    | {"Pending": {"inputs", "pending" (ascending), "done", "failed_any", "return_when",
//                       "awaiter", "timer", "timed_out", "turns_given", "retry_owner"}} | "Consumed"}
//
// Read, each payload is held to itself: a gather's positions lie inside its results and every
// child is one of its items, a wait's done and pending ids are among its inputs (each input in
// exactly one of them), and an awaited object has its awaiter. The ids they name are claims on
// the kinds their use needs (a coroutine, a gather, wait or task object, a host future as a
// wait's timer); a gather's items and a wait's inputs must be awaitable objects.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "orvik/heap/heap.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/snapshot/payload_support.h"
#include "orvik/snapshot/scheduler.h"
#include "orvik/types/async.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

// The writer and reader of the four kinds; none for any other kind.
std::optional<PayloadWriteResult> write_future_payload(cbor::Encoder& out, HeapEntry& e);
std::optional<cbor::DecodeResult<std::unique_ptr<PendingPayload>>> read_future_payload(SnapshotDecoder& in, HeapKind kind);
// The checks that need the kinds of the entries an async object names.
std::optional<std::string> check_loaded_future_entry(HeapEntry& e, uint64_t index, const StableHeap<HeapEntry>& slots);

// What the scheduler must agree with once both are read: every awaiter that names a task names
// one of `tasks`, a task object's task id and a pending host future's call id lie below the
// counters that number new ones.
cbor::DecodeResult<void> check_async_objects(Heap& heap, const std::set<uint32_t>& tasks, uint32_t next_task_id,
                                             uint32_t next_call_id);

// An awaiter and its record.
AwaiterForm awaiter_form(const Awaiter& a);
Awaiter live_awaiter(const AwaiterForm& a);
// The awaiter read inside a payload, its heap id claimed for the kind it names.
cbor::DecodeResult<Awaiter> read_claimed_awaiter(SnapshotDecoder& in);

}  // namespace orvik::snapshot
