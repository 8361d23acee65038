// Resuming a suspended run with the host's answer: the answer is put into the stopped machine
// so that the instruction that asked sees its result (a value pushed, a slot stored, an error
// raised where the run stands, a host future pushed), then the machine runs on to its next
// exit. Each entry returns that exit; `close_turn` (run_progress.h) makes it the next step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orvik/run/live_run.h"
#include "orvik/run/run_progress.h"
#include "orvik/run/value_bridge.h"
#include "orvik_types/exception.h"
#include "orvik_types/graph.h"

namespace orvik {

// The host's answer to a function call, an operating-system call or an import.
namespace external_result {
struct Return {
    types::GraphValue value;
};
struct Exception {
    types::RaisedException exception;
};
// The call goes on as a host future that a later futures answer resolves.
struct Future {
    uint32_t call_id = 0;
};
// The host has no function of this name (the answer's text is the name).
struct Error {
    std::string text;
};
struct ModuleFile {
    std::string path;
    std::string source;
};
}  // namespace external_result
using ExternalResult = std::variant<external_result::Return, external_result::Exception,
                                    external_result::Future, external_result::Error,
                                    external_result::ModuleFile>;

// The host's answer to a name lookup.
namespace lookup_answer {
struct Value {
    types::GraphValue value;
};
struct Undefined {};
struct Exception {
    types::RaisedException exception;
};
}  // namespace lookup_answer
using NameLookupAnswer = std::variant<lookup_answer::Value, lookup_answer::Undefined, lookup_answer::Exception>;

// What the run was stopped for, as the resumption needs it.
struct PendingCall {
    std::string function_name;  // the callee of a function call
    uint32_t call_id = 0;
};

// A function or OS call answered. `answered_call` is set when the answer is the final value of
// the call's future (an eager futures answer): the call's value becomes a host future resolved
// at once with it.
FrameExit resume_external_call(LiveRun& run, ExternalResult answer, const PendingCall& pending,
                               bool answered_eagerly, const ValueBridge& bridge);

// A name lookup answered; `scope` says where the answer goes.
FrameExit resume_name_lookup(LiveRun& run, NameLookupAnswer answer, const LookupScope& scope,
                             const std::string& name, const ValueBridge& bridge);

// The reply to an operating-system call, through the pending effect.
FrameExit resume_with_os_result(LiveRun& run, types::GraphValue reply, const ValueBridge& bridge);

// Applies the pending effect's error rule, raises the error where the run stands and runs on
// (an error handled while no frame runs gives the futures wait, or the stall error).
FrameExit raise_into_vm(LiveRun& run, RunError error);

// Aborts a suspended run with the host's exception, raised where the run waits so that no
// handler receives it.
FrameExit abort_run(LiveRun& run, const types::RaisedException& exception);

// The host's answers to a futures wait, in the order sent: each resolves or fails its future
// (an answer that is itself a future is ignored), then the ready tasks run on. A value that
// cannot be imported stops the request: "Invalid return value for call N: ...".
FrameExit resume_futures(LiveRun& run, std::vector<std::pair<uint32_t, ExternalResult>> results,
                         const ValueBridge& bridge);

// The futures wait while host futures are pending; else the internal error "asyncio scheduler
// stalled: no task to run and no pending external calls".
FrameExit futures_or_stall(const Scheduler& scheduler);

// A catchable (or, for an abort, uncatchable) error carrying the host's exception type and
// message.
RunError error_from_host_exception(const types::RaisedException& exception, bool uncatchable);

// The label that "{} cannot be answered with a future" uses for an effect.
std::string cannot_answer_with_future_text(std::string_view label);

}  // namespace orvik
