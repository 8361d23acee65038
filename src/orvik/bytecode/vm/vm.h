// The virtual machine: its state, frames, the records that pass between opcodes, calls and the
// dispatch loop, and the loop's entry points.
//
// One `VM` holds everything a running program needs besides the heap: the operand stack (which
// also holds every frame's local slots), the module's global slots, the running frame (held
// inline so the loop reads it without indirection), the suspended callers, the stack of handled
// exceptions and the bookkeeping for recursion limits and host exits. All state lives here, so
// a loop may return with an exit and a later entry resumes at the running frame's ip.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/code.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/vm/name_context.h"
#include "orvik/bytecode/vm/value_stack.h"
#include "orvik/errors/run_error.h"
#include "orvik/run/os_effects.h"
#include "orvik/runtime/run_state.h"
#include "orvik/strings/rc_str.h"
#include "orvik/types/class.h"
#include "orvik/value/value.h"
#include "orvik_types/os_call.h"
#include "orvik_types/print_sink.h"

namespace orvik {

class Heap;
class Interns;
class NameMap;
class Scheduler;
struct PatternCache;

// Strings every run interns first, with fixed ids.
inline constexpr StringId kModuleFrameName{129};  // "<module>"
inline constexpr StringId kMainModuleName{135};   // "__main__"

// One activation. Copied between the running slot and `VM::frames` as a plain record: the name
// context it owns is released only by `VM::release_frame`.
struct CallFrame {
    std::optional<FunctionId> function_id;      // absent for module code and the idle frame
    std::optional<uint32_t> call_offset;        // the calling instruction in the caller's code
    std::optional<uint32_t> import_from_module;  // set by the import opcodes
    const Code* code = nullptr;
    uint32_t ip = 0;                        // next bytecode position
    NameContext* name_context = nullptr;    // owned
    uint32_t stack_base = 0;                // `VM::stack` index of local slot 0
    uint32_t exception_stack_base = 0;      // `VM::exception_stack` length when the frame began
    uint16_t locals_count = 0;
    bool returns_to_native = false;  // its return ends the nested loop it was pushed for
    bool idle = false;               // the scheduler's placeholder: no task is running
    bool is_initializer = false;     // an __init__ or module-import frame
    bool frozen = false;             // runs a frozen helper (derived from function_id)
};

// One entry of the stack of exceptions being handled. In frames of frozen helpers the error the
// exception came from is kept beside it, so that a re-raise there reproduces it unchanged.
// Elsewhere the entry keeps where the exception was raised, so that a re-raise (a bare `raise`,
// the end of a `finally` block, an `except` clause that does not match, a `with` exit that does
// not suppress) continues the traceback the exception had when it was caught, as Python does:
// the entries it gathered through the inner frames, or, when it was caught in the frame that
// raised it, that frame's raise position.
struct HandledException {
    Value exception;                  // a Ref to an Exception heap object
    std::unique_ptr<RunError> error;  // set for the "raised" form
    std::unique_ptr<RawStackFrame> traceback;
    std::optional<RawStackFrame> raise_site;
};

// What an import asks the host for raises when the host finds nothing: ModuleNotFoundError for the
// full name, or the ImportError of `from parent import name` (with the parent's file and whether
// it is still initializing).
struct ImportMiss {
    enum class Kind : uint8_t { ModuleNotFound, CannotImport };
    Kind kind = Kind::ModuleNotFound;
    std::string origin;
    bool partial = false;
};

// How a host attribute lookup that finds nothing is settled by a caller that cannot ask the host:
// no fallback (AttributeError), getattr's default value, or hasattr's False. A class pattern's
// lookup (MatchAttr) has no such settlement: its answer pushes the value and true, or None and
// false.
enum class LookupFallback : uint8_t { None, Default, HasAttr, MatchAttr };

// An attribute of an object that came from the host, which the host must look up.
struct HostAttributeLookup {
    RcStr class_name;
    RcStr attribute;
    HostIdentity object{};
    bool type_object = false;
    LookupFallback fallback = LookupFallback::None;
    Value default_value = Value::absent();  // the getattr default (owned) for `Default`
};

// What a dispatch loop returns.
namespace frame_exit {
struct Returned {
    Value value;
};
// An unbound module global with no builtin or module value: the host may supply it.
struct NameLookup {
    StringId name;
    uint16_t slot = 0;
    uint8_t kind = 1;  // 1: a module global
};
// No task can run and the host still owes these calls' results.
struct ResolveFutures {
    std::vector<uint32_t> call_ids;
};
struct Error {
    RunError error;
};
// A call of a function the host serves.
struct ExternalCall {
    RcStr name;
    ArgValues args;
    uint32_t call_id = 0;
    bool is_async = false;
    // The LoadGlobalCallable that made the function object for an unbound name, if one did.
    std::optional<uint32_t> load_site;
};
// An operating-system call, with what an import raises when the host finds nothing, or the
// effect that checks the host's reply.
struct OsCall {
    types::OsFunction call;
    uint32_t call_id = 0;
    std::optional<ImportMiss> on_miss;
    std::optional<OsEffect> effect = std::nullopt;
};
// A call of a method of an object that came from the host.
struct MethodCall {
    RcStr name;
    ArgValues args;
    HostIdentity object{};
    uint32_t call_id = 0;
};
using AttributeLookup = HostAttributeLookup;
}  // namespace frame_exit

using FrameExit = std::variant<frame_exit::Returned, frame_exit::NameLookup,
                               frame_exit::ResolveFutures, frame_exit::Error,
                               frame_exit::ExternalCall, frame_exit::OsCall, frame_exit::MethodCall,
                               frame_exit::AttributeLookup>;

// What a call, a frame push or a native operation reports back to the opcode that started it.
// In declaration order: a value available now (owned); a pushed frame (now running; its return
// delivers the result); frames rearranged by the callee itself (nothing to push); a call the host
// serves, an operating-system call, a method call on a host object, an attribute the host must
// look up (the run suspends for each); a value to await at once; an operating-system call with
// argument data (an import). A failed call gives a RunError instead (`CallOutcome`).
struct FramePushed {};
struct NoValue {};
namespace call_result {
struct ExternalCall {
    RcStr name;
    ArgValues args;
    bool is_async = false;
};
struct OsCall {
    types::OsFunction call;
    std::optional<OsEffect> effect = std::nullopt;  // what the reply goes through first
};
struct MethodCall {
    RcStr name;
    ArgValues args;
    HostIdentity object{};
};
using AttributeLookup = HostAttributeLookup;
struct AwaitValue {
    Value value;
};
struct OsCallWithData {
    types::OsFunction call;
    ImportMiss on_miss;
};
}  // namespace call_result
using CallResult = std::variant<Value, FramePushed, NoValue, call_result::ExternalCall, call_result::OsCall,
                                call_result::MethodCall, call_result::AttributeLookup, call_result::AwaitValue,
                                call_result::OsCallWithData>;
using CallOutcome = std::expected<CallResult, RunError>;

// A value result as a call's outcome.
inline CallOutcome outcome(std::expected<Value, RunError> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

// A module's function dispatcher as `call_value` calls it (`native_calls.h`).
class VM;
class ReprInProgress;
using ModuleDispatcher = CallOutcome (*)(VM& vm, uint32_t function, ArgValues&& args);
using ModuleDispatchTable = std::array<ModuleDispatcher, 26>;

// Releases what an outcome still holds: a returned or awaited value, a host call's arguments, a
// lookup's default.
void release_call_result(CallResult&& result, Heap& heap);
// The same for an exit record.
void release_frame_exit(FrameExit&& exit, Heap& heap);

// The source position reported with a suspension.
struct SourcePosition {
    std::string file_name;  // at most 256 bytes, cut at a character boundary
    std::optional<std::pair<uint32_t, uint32_t>> range;
};

// What the short road of the call instructions (fast_call.h) knows of a compiled function, worked
// out on its first call: it is `fast` when a call with exactly `positional` values binds them
// straight into its first local slots (no keyword-only, variadic or positional-only parameters,
// no cells, not a coroutine function, not a frozen helper).
struct FastCallShape {
    const Code* code = nullptr;
    uint16_t locals_count = 0;
    uint16_t positional = 0;
    bool fast = false;
    bool known = false;  // worked out
};

class VM {
public:
    static constexpr size_t kInitialStack = 64;
    static constexpr size_t kInitialFrames = 16;
    static constexpr uint8_t kNativeCallBudget = 12;
    // Operand slots reserved beyond a code's deepest point, for opcodes that stage a few values.
    static constexpr size_t kStackMargin = 8;

    // The machine for a run: it takes over the globals and runs the module code from position 0.
    VM(std::vector<Value> globals, const Code& module_code, NameMap& global_names,
       Interns& interns, Heap& heap);
    VM(const VM&) = delete;
    VM& operator=(const VM&) = delete;
    // Releases every value it still holds: operands and locals, handled exceptions, frames'
    // name contexts, globals.
    ~VM();

    // ---- the operand stack -------------------------------------------------------------------
    void push(Value v) { stack.push(v); }
    Value pop() { return stack.pop(); }  // "stack underflow" on an empty stack
    Value& peek(size_t n) { return stack.peek(n); }
    void release(Value v);
    // Cuts the stack to `length`, releasing every value removed.
    void truncate_stack(size_t length);

    // ---- frames ------------------------------------------------------------------------------
    // Installs `frame` as the running frame; the running one is saved in `frames`. From a
    // frame that is not idle the recursion limit applies: at the limit the new frame is
    // released and a catchable RecursionError is returned.
    std::expected<void, RunError> push_frame(CallFrame frame);
    // Starts a call of a compiled function whose namespace values are already bound: `slots`
    // holds the function's namespace (parameters first, the other slots Undefined or, for free
    // variables, their cells) and is taken over. The function's cell variables get new cells
    // (a parameter's value moves into its cell). The frame records the running instruction as
    // its call site unless the running frame is idle.
    std::expected<void, RunError> push_function_frame(FunctionId function, std::vector<Value> slots,
                                                      NameContext* name_context = nullptr);
    // Starts a call of a compiled function with its arguments: they are bound in place on the
    // operand stack (defaults cloned, cells made, the captured `cells` installed) and the frame
    // starts there. A binding error or the recursion limit leaves the stack and the running frame
    // as they were; the name context is released on every failure.
    std::expected<void, RunError> push_function_frame(FunctionId function, const FunctionRecord& record,
                                                      std::span<const HeapId> cells,
                                                      std::span<const Value> defaults,
                                                      NameContext* name_context, ArgValues&& args);
    // Starts a frame for `function` over the `locals_count` slots at the top of the stack (its
    // namespace, already complete): the frame record of a call.
    std::expected<void, RunError> push_prepared_frame(FunctionId function, const FunctionRecord& record,
                                                      NameContext* name_context);
    // Starts a frame that runs a compiled function (eval, exec, interactive input) under
    // `context`, which the frame takes over: its stack begins at the current operand stack
    // length, with the function's namespace slots unbound. The recursion limit and the depth
    // count apply as for every frame (a push from the idle frame does not count); on failure the
    // context is released.
    std::expected<void, RunError> push_namespace_frame(FunctionId function, NameContext* context);
    // Resumes the caller and releases the frame that was running.
    void pop_frame();
    // Cuts the stacks back to the frame's bases and releases its name context.
    void release_frame(CallFrame& frame);
    // Back to the idle module frame after a spawned task's code has returned.
    void reset_to_module();
    // Reserves the running frame's whole operand-stack need, so the loop pushes unchecked.
    // The memory check of pushing `new_frame`: the growth of the frame list and of the operand
    // stack to the frame's room, when either is due.
    std::optional<ResourceError> check_frame_growth(const CallFrame& new_frame) const;
    void reserve_frame_room() {
        stack.reserve(size_t{frame.stack_base} + frame.locals_count + frame.code->max_stack +
                      kStackMargin);
    }

    // The short-road shape of `function` (worked out on its first call).
    const FastCallShape& fast_call_shape(FunctionId function) {
        if (function.value < fast_calls.size() && fast_calls[function.value].known) [[likely]]
            return fast_calls[function.value];
        return fill_fast_call_shape(function);
    }
    const FastCallShape& fill_fast_call_shape(FunctionId function);

    // ---- run-time facts ----------------------------------------------------------------------
    // The text of an interned string.
    std::string_view string_text(StringId id) const;
    std::string_view bytes_text(BytesId id) const;
    const FunctionRecord& function_record(FunctionId id) const;
    bool is_frozen(FunctionId id) const;
    // The running frame's name for tracebacks: its function's name, or "<module>".
    StringId frame_name() const;
    StringId frame_name_of(const CallFrame& f) const;
    // Where the run stands, for a suspension.
    SourcePosition current_location() const;
    // The effective recursion limit.
    uint64_t recursion_limit() const;

    // ---- state (the snapshot keeps the first group) ------------------------------------------
    ValueStack stack{kInitialStack};
    std::vector<Value> globals;
    std::vector<CallFrame> frames;  // suspended callers, oldest first
    std::vector<HandledException> exception_stack;
    uint32_t instruction_ip = 0;  // the opcode byte of the instruction being executed

    CallFrame frame;  // the running frame
    Heap& heap;
    Interns& interns;
    const Code* module_code;
    NameMap* global_names;  // grows when eval and exec source binds new module names
    uint64_t depth = 0;  // frames counted against the recursion limit
    // Nested data traversals in progress (container reprs, comparisons, copies), bounded by the
    // recursion limit.
    uint64_t data_depth = 0;
    // The objects whose repr is being written, from the outermost repr of this run down; a
    // __repr__ that calls repr() again continues the same path (a container met again is its
    // placeholder). Null when no repr is in progress.
    ReprInProgress* repr_path = nullptr;
    uint8_t native_call_budget = kNativeCallBudget;
    std::vector<Value> namespace_scratch;  // reused by frame setup; always handed back empty
    std::vector<FastCallShape> fast_calls;  // by FunctionId
    // The LoadGlobalCallable that made an external-function object for an unbound name; moved
    // into the next host-call exit.
    std::optional<uint32_t> pending_call_site;
    uint32_t next_call_id = 0;
    // The run's tasks and host futures (owned by the run); a machine without one cannot await.
    Scheduler* scheduler = nullptr;
    // The module-function dispatchers `call_value` uses (the program's own table).
    const ModuleDispatchTable* module_dispatchers;
    // Where `print` writes. The session's runs write into the request's print buffer (a
    // callback sink); a machine nobody gave a sink to discards its output.
    types::PrintSink print = types::PrintSink::discard();
    // The modules loaded from source, by full dotted name (`modules/module_registry.h`).
    ModuleRegistry modules;
    // The run's script name and current directory (the run state's; absent in machines built
    // without one: "" and "/").
    const RcStr* script_name = nullptr;
    const RcStr* cwd = nullptr;
    // The re module's compile cache, made on first use.
    std::shared_ptr<PatternCache> re_cache;
    // The session's settings that source compiled during the run (eval, exec) follows.
    RunOptions options;

    // The dispatch loop's pending outcome, kept here so the loop holds no object with a
    // destructor: an error on its way to the unwinder (with the exception object when the
    // raising opcode had one), and the exit the loop returns.
    std::optional<RunError> loop_error;
    std::optional<Value> loop_raised;
    std::optional<FrameExit> loop_exit;
};

// The run's current directory: "/" in a machine built without one.
inline std::string_view cwd_of(const VM& vm) { return vm.cwd ? vm.cwd->view() : std::string_view("/"); }

// Runs the running frame until the program completes, must wait for the host, or fails with an
// error no handler catches.
FrameExit run_dispatch_loop(VM& vm);

// One turn: the dispatch loop between the start and the stop of the turn clock. Run progress
// turns the exit into the answer for the host.
FrameExit resume_turn(VM& vm);

// The check run every 256 instructions: memory and time limits (when any is configured), a due
// cycle collection, and a poll of a print writer that holds output back. An error is returned
// for the error path.
std::optional<RunError> periodic_check(VM& vm, bool limits_active);

}  // namespace orvik
