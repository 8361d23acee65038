// The snapshot forms of a session's program and machine state: the interactive session, the
// compiled program with its executor, the machine's state between two instructions, and the
// records that hold a suspended run.
//
//   ReplSession {"script_name", "next_input_id", "global_names", "interns", "sources",
//                "options", "os_policy", "legacy_binary_writes" (false when missing), "cwd",
//                "random", "modules" (empty when missing), "future_annotations" (false when
//                missing), "heap", "globals": [Value]}
//   GlobalNames {"slots": [StringId]}
//   RunOptions  {"assert_message_annotations": "Off" | {"MaxBytes": nonzero u32},
//                "source_scan_threshold": u64}
//   Executor    {"tables": {"global_names", "interns"}, "program": Program, "heap_capacity": u64}
//   Program     {"module_code": code, "code": text, "input_slots": [u16], "assert_repr_max_bytes",
//                "options", "os_policy", "legacy_binary_writes" (false when missing),
//                "script_name", "cwd"}
//   VmState     {"stack", "globals": [Value], "frames": [frame], "exception_stack": [entry],
//                "instruction_ip", "scheduler", "pending_effect": null, "pending_lookup_effect",
//                "cwd", "random", "modules" (empty when missing)}
//   Random      {"module": {"rng": generator or null, "gauss_next": f64 or null},
//                "derived": generator or null}
//   ReplSnapshot {"repl", "executor", "vm_state"}     OneShotSnapshot {"executor", "vm_state", "heap"}
//
// The readers give the forms as read: values are unresolved references until the heap they name
// is complete, and nothing is checked against anything else here (`machine.h` does that before a
// form becomes a live session or run).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/runtime/run_state.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/snapshot/effects.h"
#include "orvik/snapshot/frames.h"
#include "orvik/snapshot/scheduler.h"
#include "orvik/strings/rc_str.h"
#include "orvik_cbor/cbor.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::snapshot {

// ---- options and names -----------------------------------------------------------------------

// "assert_message_annotations" and "source_scan_threshold" (the session's future-annotations
// mode is a field of the session record, not of these options).
void write_run_options(cbor::Encoder& out, const RunOptions& options);
cbor::DecodeResult<RunOptions> read_run_options(cbor::Decoder& in);

// The slot list; read back, a name given twice keeps its first slot for lookups and still
// holds its later slot.
void write_global_names(cbor::Encoder& out, const NameMap& names);
cbor::DecodeResult<NameMap> read_global_names(SnapshotDecoder& in);

// The interns with their compiled functions (one-letter function records).
void write_session_interns(cbor::Encoder& out, const Interns& interns);
cbor::DecodeResult<Interns> read_session_interns(SnapshotDecoder& in);

// ---- the program and its executor ------------------------------------------------------------

struct ProgramForm {
    std::shared_ptr<const Code> module_code;
    RcStr code;
    std::vector<uint16_t> input_slots;
    uint32_t assert_repr_max_bytes = 0;
    RunOptions options;
    std::shared_ptr<const types::SandboxPolicy> os_policy;
    bool legacy_binary_writes = false;
    RcStr script_name;
    RcStr cwd;
};
void write_program(cbor::Encoder& out, const ProgramForm& program);
cbor::DecodeResult<ProgramForm> read_program(SnapshotDecoder& in);

struct ExecutorForm {
    NameMap global_names;
    Interns interns;
    ProgramForm program;
    uint64_t heap_capacity = 0;
};
// The executor of a run over `names` and `interns` (the session's own tables, for a feed).
void write_executor(cbor::Encoder& out, const NameMap& names, const Interns& interns, const ProgramForm& program,
                    uint64_t heap_capacity);
cbor::DecodeResult<ExecutorForm> read_executor(SnapshotDecoder& in);

// ---- random generators -----------------------------------------------------------------------

struct RandomStateForm {
    std::optional<RngStateForm> module_rng;
    std::optional<double> gauss_next;
    std::optional<RngStateForm> derived;
};
void write_random_state(cbor::Encoder& out, const RandomStateForm& random);
cbor::DecodeResult<RandomStateForm> read_random_state(cbor::Decoder& in);

// ---- the machine -----------------------------------------------------------------------------

struct VmStateForm {
    std::vector<Value> stack;
    std::vector<Value> globals;
    std::vector<DumpedFrameForm> frames;
    std::vector<CaughtExceptionForm> exception_stack;
    uint64_t instruction_ip = 0;
    SchedulerForm scheduler;
    PendingEffectForm pending_effect;
    std::optional<LookupEffectForm> pending_lookup_effect;
    std::string cwd;
    RandomStateForm random;
    std::map<std::string, ModuleStateForm> modules;
};
// "pending_effect" is null, or the effect of effects.h with the sleep continuation it carries.
std::expected<void, std::string> write_vm_state(cbor::Encoder& out, const VmStateForm& vm);
cbor::DecodeResult<VmStateForm> read_vm_state(SnapshotDecoder& in);

// ---- the interactive session -----------------------------------------------------------------

struct ReplSessionForm {
    RcStr script_name;
    uint64_t next_input_id = 0;
    NameMap global_names;
    Interns interns;
    std::map<std::string, RcStr, std::less<>> sources;
    RunOptions options;
    std::shared_ptr<const types::SandboxPolicy> os_policy;
    bool legacy_binary_writes = false;
    RcStr cwd;
    RandomStateForm random;
    std::map<std::string, ModuleStateForm> modules;
    bool future_annotations = false;
    std::unique_ptr<Heap> heap;
    std::vector<Value> globals;
};
// What the session record is written from: the state, with the random generators and the
// module table as they stand (a suspended feed's machine holds the module table and the globals,
// so the state's own are empty then).
struct ReplSessionWriter {
    RunState& state;
    const RandomStateForm& random;
    const std::map<std::string, ModuleStateForm>& modules;
};
std::expected<void, std::string> write_repl_session(cbor::Encoder& out, const ReplSessionWriter& session);
cbor::DecodeResult<ReplSessionForm> read_repl_session(SnapshotDecoder& in);

// The suspended feed: {"repl", "executor", "vm_state"}.
struct ReplSnapshotForm {
    ReplSessionForm repl;
    ExecutorForm executor;
    VmStateForm vm_state;
};
cbor::DecodeResult<ReplSnapshotForm> read_repl_snapshot(SnapshotDecoder& in);

}  // namespace orvik::snapshot
