#include "orvik/bytecode/vm/sync_call.h"

#include <algorithm>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/fast_call.h"
#include "orvik/heap/heap.h"
#include "orvik/run/issued_effect.h"
#include "orvik/intern/interns.h"
#include "orvik/types/function.h"

namespace orvik {

namespace {

RunError cannot_suspend(SuspendingCall kind, std::string_view name) {
    return RunError::exc(cannot_suspend_error(kind, name));
}

RunError lookup_error(const RcStr& class_name, const RcStr& attribute, bool type_object) {
    return type_object ? attribute_error_type_object(class_name, attribute)
                       : attribute_error_no_attribute(class_name, attribute);
}

// The value a lookup that cannot reach the host settles to, when it has a fallback.
std::optional<Value> settled_lookup(LookupFallback fallback, Value default_value) {
    switch (fallback) {
        case LookupFallback::Default:
            return default_value;
        case LookupFallback::HasAttr:
            return Value::boolean(false);
        case LookupFallback::None:
        case LookupFallback::MatchAttr:
            break;
    }
    return std::nullopt;
}

}  // namespace

RunError native_call_budget_error() { return resource_error_into_exception(ResourceError{ResourceError::Recursion{}}); }

[[gnu::noinline]] std::expected<Value, RunError> finish_nested_run(VM& vm) {
    for (;;) {
        FrameExit exit = std::move(*vm.loop_exit);
        vm.loop_exit.reset();
        if (auto* r = std::get_if<frame_exit::Returned>(&exit)) return r->value;
        if (auto* e = std::get_if<frame_exit::Error>(&exit)) return std::unexpected(std::move(e->error));
        std::optional<Value> settled;
        if (auto* lookup = std::get_if<frame_exit::AttributeLookup>(&exit))
            settled = settled_lookup(lookup->fallback, lookup->default_value);
        if (settled) {
            vm.push(*settled);
        } else {
            RunError refused = sync_exit_error(vm, std::move(exit));
            if (std::optional<RunError> escaped = handle_error(vm, std::move(refused), std::nullopt)) {
                return std::unexpected(std::move(*escaped));
            }
        }
        if (std::optional<Value> returned = run_nested_loop(vm)) return *returned;
    }
}

namespace {

// Runs the frame just pushed (the running one) to its return, in a nested loop.
[[gnu::always_inline]] inline std::expected<Value, RunError> run_nested(VM& vm) {
    vm.frame.returns_to_native = true;
    if (std::optional<Value> returned = run_nested_loop(vm)) [[likely]]
        return *returned;
    return finish_nested_run(vm);
}

// A callee the short road takes with `n` positional values: its compiled function and shape,
// and the receiver a bound method puts in front of them.
struct FastTarget {
    FunctionId function;
    const FastCallShape* shape;
    std::optional<Value> receiver;
};

[[gnu::always_inline]] inline std::optional<FastTarget> fast_target(VM& vm, Value callee, size_t n) {
    std::optional<Value> receiver;
    std::optional<FunctionId> function = fast_callee_function(callee);
    if (!function && callee.is_ref()) {
        if (const BoundMethod* method = callee.entry()->data_if<BoundMethod>()) {
            function = fast_callee_function(method->func);
            receiver = method->instance;
            ++n;
        }
    }
    if (!function) return std::nullopt;
    const FastCallShape& shape = vm.fast_call_shape(*function);
    if (!shape.fast || shape.positional != n || !fast_frame_fits(vm, shape, vm.stack.size())) return std::nullopt;
    return FastTarget{*function, &shape, receiver};
}

// Runs `target` with the `given` values that already lie in the stack's slots from its height on
// (owned by the slots), under one unit of the budget, which the caller has checked.
[[gnu::always_inline]] inline std::expected<Value, RunError> run_fast_target(VM& vm, const FastTarget& target,
                                                                              size_t given) {
    const uint32_t ip = vm.instruction_ip;
    --vm.native_call_budget;
    push_fast_frame(vm, target.function, *target.shape, vm.stack.size(), given, ip, vm.frame.ip);
    std::expected<Value, RunError> value = run_nested(vm);
    ++vm.native_call_budget;
    vm.instruction_ip = ip;
    return value;
}

// How many positional values `args` holds, when it holds no keywords.
std::optional<size_t> plain_positional_count(const ArgValues& args) {
    if (std::holds_alternative<args::Empty>(args.form)) return 0;
    if (std::holds_alternative<args::One>(args.form)) return 1;
    if (std::holds_alternative<args::Two>(args.form)) return 2;
    if (const auto* many = std::get_if<args::ArgsKargs>(&args.form); many && many->kwargs.empty())
        return many->args.size();
    return std::nullopt;
}

// Moves the values `plain_positional_count` counted to `out`, leaving `args` empty.
void move_positional(ArgValues& args, Value* out) {
    if (const auto* one = std::get_if<args::One>(&args.form)) {
        out[0] = one->a;
    } else if (const auto* two = std::get_if<args::Two>(&args.form)) {
        out[0] = two->a;
        out[1] = two->b;
    } else if (const auto* many = std::get_if<args::ArgsKargs>(&args.form)) {
        std::copy(many->args.begin(), many->args.end(), out);
    }
    args.form = args::Empty{};
}

}  // namespace

std::expected<Value, RunError> call_sync(VM& vm, CallOutcome outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    CallResult& result = *outcome;
    if (auto* v = std::get_if<Value>(&result)) return *v;
    if (auto* lookup = std::get_if<call_result::AttributeLookup>(&result)) {
        if (auto settled = settled_lookup(lookup->fallback, lookup->default_value)) return *settled;
    }
    if (!std::holds_alternative<FramePushed>(result)) {
        if (std::holds_alternative<call_result::OsCall>(result)) drop_issued_effect(vm);
        return std::unexpected(sync_call_outcome_error(std::move(result), vm.heap, vm.interns));
    }
    const uint32_t ip = vm.instruction_ip;
    if (vm.native_call_budget == 0) {
        vm.pop_frame();
        vm.instruction_ip = ip;
        return std::unexpected(native_call_budget_error());
    }
    --vm.native_call_budget;
    std::expected<Value, RunError> value = run_nested(vm);
    ++vm.native_call_budget;
    vm.instruction_ip = ip;
    return value;
}

namespace {

// The short road once the target is known to take it: the arguments (borrowed) get counts of
// their own in the frame's first slots, whose room is there (fast_frame_fits).
[[gnu::always_inline]] inline std::expected<Value, RunError> call_fast_target(VM& vm, const FastTarget& target,
                                                                               std::span<const Value> args) {
    if (vm.native_call_budget == 0) [[unlikely]]
        return std::unexpected(native_call_budget_error());
    Value* slots = vm.stack.data() + vm.stack.size();
    if (target.receiver) *slots++ = clone_value(*target.receiver, vm.heap);
    for (const Value& v : args) *slots++ = clone_value(v, vm.heap);
    return run_fast_target(vm, target, args.size() + (target.receiver ? 1 : 0));
}

}  // namespace

std::optional<std::expected<Value, RunError>> call_function_fast(VM& vm, Value callee, std::span<const Value> args) {
    const std::optional<FastTarget> target = fast_target(vm, callee, args.size());
    if (!target) return std::nullopt;
    return call_fast_target(vm, *target, args);
}

std::optional<std::expected<Value, RunError>> call_compiled_fast(VM& vm, FunctionId function, const FastCallShape& shape,
                                                                 std::span<const Value> args) {
    if (!shape.fast || shape.positional != args.size() || !fast_frame_fits(vm, shape, vm.stack.size())) [[unlikely]]
        return std::nullopt;
    return call_fast_target(vm, FastTarget{function, &shape, std::nullopt}, args);
}

std::expected<Value, RunError> call_guarded(VM& vm, Value callee, ArgValues&& args) {
    if (vm.native_call_budget == 0) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(native_call_budget_error());
    }
    // A plain compiled function (or a bound method of one) given exactly its positional values
    // starts its frame on the operand stack: the values move from the pack into its first slots.
    if (const std::optional<size_t> given = plain_positional_count(args)) {
        if (const std::optional<FastTarget> target = fast_target(vm, callee, *given)) {
            Value* slots = vm.stack.data() + vm.stack.size();
            if (target->receiver) *slots++ = clone_value(*target->receiver, vm.heap);
            move_positional(args, slots);
            return run_fast_target(vm, *target, *given + (target->receiver ? 1 : 0));
        }
    }
    const uint32_t ip = vm.instruction_ip;
    --vm.native_call_budget;
    CallOutcome outcome = call_value(vm, callee, std::move(args));
    // The unit this call holds covers a nested run of the frame it pushes.
    std::expected<Value, RunError> value = outcome && std::holds_alternative<FramePushed>(*outcome)
                                               ? run_nested(vm)
                                               : call_sync(vm, std::move(outcome));
    ++vm.native_call_budget;
    vm.instruction_ip = ip;
    return value;
}

RunError sync_call_outcome_error(CallResult&& outcome, Heap& heap, const Interns&) {
    CallResult owned = std::move(outcome);
    RunError error = RunError::internal("");
    if (auto* c = std::get_if<call_result::ExternalCall>(&owned)) {
        error = cannot_suspend(SuspendingCall::ExternalFunction, c->name);
    } else if (auto* o = std::get_if<call_result::OsCall>(&owned)) {
        error = cannot_suspend(SuspendingCall::OsFunction, types::os_function_name(types::os_function_kind(o->call)));
    } else if (auto* od = std::get_if<call_result::OsCallWithData>(&owned)) {
        error = cannot_suspend(SuspendingCall::OsFunction, types::os_function_name(types::os_function_kind(od->call)));
    } else if (auto* m = std::get_if<call_result::MethodCall>(&owned)) {
        error = cannot_suspend(SuspendingCall::MethodCall, m->name);
    } else if (auto* a = std::get_if<call_result::AttributeLookup>(&owned)) {
        error = lookup_error(a->class_name, a->attribute, a->type_object);
    } else if (std::holds_alternative<call_result::AwaitValue>(owned)) {
        error = RunError::exc(ExcType::NotImplementedError, "cannot await a value in this synchronous context");
    } else {
        ORVIK_UNREACHABLE("completed calls are handled above");
    }
    release_call_result(std::move(owned), heap);
    return error;
}

RunError sync_exit_error(VM& vm, FrameExit&& exit) {
    FrameExit owned = std::move(exit);
    RunError error = RunError::internal("");
    if (auto* c = std::get_if<frame_exit::ExternalCall>(&owned)) {
        error = cannot_suspend(SuspendingCall::ExternalFunction, c->name);
    } else if (auto* o = std::get_if<frame_exit::OsCall>(&owned)) {
        drop_issued_effect(vm);
        error = cannot_suspend(SuspendingCall::OsFunction, types::os_function_name(types::os_function_kind(o->call)));
    } else if (auto* m = std::get_if<frame_exit::MethodCall>(&owned)) {
        error = cannot_suspend(SuspendingCall::MethodCall, m->name);
    } else if (auto* a = std::get_if<frame_exit::AttributeLookup>(&owned)) {
        error = lookup_error(a->class_name, a->attribute, a->type_object);
    } else if (std::holds_alternative<frame_exit::ResolveFutures>(owned)) {
        error = RunError::exc(ExcType::NotImplementedError, "cannot resolve async futures in this synchronous context");
    } else if (auto* n = std::get_if<frame_exit::NameLookup>(&owned)) {
        error = RunError::exc(name_error_not_defined(vm.string_text(n->name)));
    } else {
        ORVIK_UNREACHABLE("return exits are handled above");
    }
    release_frame_exit(std::move(owned), vm.heap);
    return error;
}

}  // namespace orvik
