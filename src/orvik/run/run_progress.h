// What a run's turn gives the host: the machine's exit turned into the run progress (a result,
// or a suspension for a host function call, an operating-system call, futures or a name lookup)
// together with what the machine keeps for the host's answer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/run/live_run.h"
#include "orvik/run/value_bridge.h"
#include "orvik_types/graph.h"
#include "orvik_types/os_call.h"

namespace orvik {

// Where a suspended run stands: a file name of at most 256 bytes (cut back to a character
// boundary) and the byte range. All empty when no location applies.
struct PositionRecord {
    std::string filename;
    uint32_t start = 0;
    uint32_t end = 0;
    friend bool operator==(const PositionRecord&, const PositionRecord&) = default;
};
PositionRecord position_from_entry(std::string_view file_name, uint32_t start, uint32_t end);
// The position of the instruction the machine stopped at (its caller's call site when the
// running code has no entry there).
PositionRecord compute_position(const VM& vm);

// Where the answer to a name lookup goes.
namespace lookup_scope {
// A global slot (`is_global`) or a local slot of the running frame.
struct Namespace {
    uint16_t namespace_slot = 0;
    bool is_global = true;
};
// An attribute of a host object (`type_object` when the object is a class).
struct Attr {
    HostIdentity object_id{};
    std::string class_name;
    bool type_object = false;
};
}  // namespace lookup_scope
using LookupScope = std::variant<lookup_scope::Namespace, lookup_scope::Attr>;

namespace progress {
struct Complete {
    types::GraphValue result;
};
struct FunctionCall {
    std::string function_name;
    types::GraphArgs args;
    uint32_t call_id = 0;
    std::optional<HostIdentity> object_id;  // a method call on a host object
    bool allow_eager_await = false;
    bool is_async = false;
    PositionRecord position;
};
struct OsCall {
    types::OsFunction call;
    uint32_t call_id = 0;
    bool allow_eager_await = false;
    PositionRecord position;
};
struct ResolveFutures {
    std::vector<uint32_t> pending_call_ids;
    PositionRecord position;
};
struct NameLookup {
    std::string name;
    PositionRecord position;
    LookupScope scope;
};
}  // namespace progress
using RunProgress = std::variant<progress::Complete, progress::FunctionCall, progress::OsCall,
                                 progress::ResolveFutures, progress::NameLookup>;
using RunStep = std::expected<RunProgress, RunError>;

// Whether a progress suspends the run (every variant but Complete).
inline bool is_suspension(const RunProgress& p) { return p.index() != 0; }

// The exit of a turn (already closed) as the progress for the host. Both pending effects are
// released first; an OS call's exit installs its own effect, a host attribute lookup its lookup
// effect. A returned value and a call's arguments are exported under the execution clock, then
// the time limits are checked: a limit exceeded there ends the run with its TimeoutError.
RunStep run_progress_from_exit(FrameExit exit, LiveRun& run, const ValueBridge& bridge);

// The effect an OS call's exit leaves for the reply (the import's, for an import; a clock
// reading's takes the strftime format the scheduler keeps, when there is one).
std::optional<PendingEffect> effect_of_os_exit(const frame_exit::OsCall& exit, Scheduler* scheduler = nullptr);

// Whether the host may answer the call just made with its final value at once: the instruction
// after the call is Await, no task is ready and no host future is pending.
bool allows_eager_await(const LiveRun& run);

// Turns the machine's state after a turn into the next step, closing the turn first (the heap's
// end-of-turn checks may replace the exit by a memory error).
RunStep close_turn(FrameExit exit, LiveRun& run, const ValueBridge& bridge);

}  // namespace orvik
