// A live session or run and its snapshot records, both ways: an idle session's state as the
// session record, and a feed suspended for the host (at a host function call, a name lookup, an
// operating-system call with the effect its reply goes through, a sleep, or a wait on host
// futures, its tasks, gathers and waits with it) as {"repl", "executor", "vm_state"}.
//
// Writing takes the state as it stands and refuses, with the reason, what has no form (a frame
// marked to return into native code, a frame namespace the form cannot tell apart). Loading builds the whole state or nothing: once
// everything is read, the interned ids are checked against the interns, the heap against the
// interns, every reference held outside the heap against the heap (it must name a live entry),
// every frame stack against the code it runs, and each heap entry's count must be exactly the
// references the heap and the rest of the state hold.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "orvik/run/live_run.h"
#include "orvik/runtime/run_state.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/snapshot/session.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

// What a feed's program record needs that the running machine does not keep: the feed's file
// name, its source text and the global slot of each input.
struct FeedProgram {
    RcStr script_name;
    RcStr code;
    std::vector<uint16_t> input_slots;
};

// The session record of an idle session; read and made the state again (`restore_idle_session`
// takes a record already read, with the decoder that read it).
std::expected<void, std::string> write_idle_session(cbor::Encoder& out, RunState& state);
cbor::DecodeResult<RunState> load_idle_session(SnapshotDecoder& in);
cbor::DecodeResult<RunState> restore_idle_session(SnapshotDecoder& in, ReplSessionForm form);

// A suspended feed as {"repl", "executor", "vm_state"}, or those three entries alone inside a
// record of the caller's (whose map header counts them).
std::expected<void, std::string> write_suspended_feed(cbor::Encoder& out, LiveRun& run, const FeedProgram& program);
std::expected<void, std::string> write_feed_entries(cbor::Encoder& out, LiveRun& run, const FeedProgram& program);
struct LoadedFeed {
    std::unique_ptr<LiveRun> run;
    FeedProgram program;
};
cbor::DecodeResult<LoadedFeed> load_suspended_feed(SnapshotDecoder& in);
cbor::DecodeResult<LoadedFeed> restore_suspended_feed(SnapshotDecoder& in, ReplSnapshotForm form);

}  // namespace orvik::snapshot
