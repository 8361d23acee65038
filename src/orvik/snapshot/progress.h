// The snapshot form of a feed's progress and of the session state as a whole.
//
//   ReplProgress (the payload of "Suspended")
//     {"FunctionCall": {"function_name", "args": CallArgs, "call_id", "object_id": 16 bytes or null,
//                       "allow_eager_await", "is_async" (false when missing), "position", "snapshot"}}
//     {"OsCall": {"function_call", "call_id", "allow_eager_await", "position", "snapshot"}}
//     {"ResolveFutures": {"repl", "executor", "vm_state", "pending_call_ids", "position"}}
//     {"NameLookup": {"name", "position", "scope", "snapshot"}}
//     {"Complete": {"repl", "value": RootedGraph}}
//   snapshot  {"repl", "executor", "vm_state"}
//   position  {"filename", "start", "end"}
//   scope     {"Namespace": {"namespace_slot": u16, "is_global"}}
//           | {"Attr": {"object_id": 16 bytes, "class_name", "type_object"}}
//   SessionState {"Idle": ReplSession} | {"Suspended": ReplProgress} | {"Running": RunProgress}
//
// The one-shot run's progress ("Running") has the same variants with {"executor", "vm_state",
// "heap"} in place of the session's records and a bare value for "Complete"; it is read whole and
// checked as a form, but a session never resumes it.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "orvik/run/run_progress.h"
#include "orvik/snapshot/machine.h"

namespace orvik::snapshot {

// A feed stopped at `progress` (any variant but Complete).
std::expected<void, std::string> write_repl_progress(cbor::Encoder& out, const RunProgress& progress, LiveRun& run,
                                                     const FeedProgram& program);
// A feed that completed with `value`, the session's state after it.
std::expected<void, std::string> write_completed_feed(cbor::Encoder& out, RunState& state, const types::GraphValue& value);

// What a loaded progress gives: the stop and the run waiting at it, or the completed feed's value
// with the session.
struct LoadedProgress {
    RunProgress progress;
    std::optional<LoadedFeed> feed;
    std::optional<RunState> session;
};
cbor::DecodeResult<LoadedProgress> load_repl_progress(SnapshotDecoder& in);

// The one-shot run's progress, read and checked as a form only.
cbor::DecodeResult<void> read_run_progress(SnapshotDecoder& in);

}  // namespace orvik::snapshot
