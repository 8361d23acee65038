// Iteration, function creation, unpacking, with statements, asserts and raise-from.
#include <fmt/format.h>

#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/class.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// An exit of the loop with an internal error that no handler may see.
LoopStep exit_internal(VM& vm, std::string message) {
    vm.loop_exit.emplace(frame_exit::Error{RunError::internal(std::move(message))});
    return LoopStep::Exit;
}

}  // namespace

// ---- iteration ------------------------------------------------------------------------------------

LoopStep get_iter(VM& vm) {
    if (open_file_of(vm.peek(0))) {
        // A file whose content is not loaded yet asks the host for it first.
        HeapGuard<Value> file(vm.pop(), vm.heap);
        return apply_call_outcome(vm, file_iter(vm, file.get()));
    }
    HeapGuard<Value> value(vm.pop(), vm.heap);
    auto it = py_iter(vm, value.get());
    if (!it) return fail(vm, std::move(it.error()));
    vm.push(*it);
    return LoopStep::Continue;
}

LoopStep for_iter(VM& vm, bool& jumped) {
    jumped = false;
    const Value iterator = vm.peek(0);
    if (!iterator.is_ref()) return exit_internal(vm, "ForIter: expected iterator ref on stack");
    // A user iterator's __next__ runs as a frame above the iteration catcher.
    if (std::optional<CallOutcome> started = start_catched_next(vm, iterator)) {
        if (*started && std::holds_alternative<FramePushed>(**started)) return LoopStep::Continue;
        if (*started && std::holds_alternative<Value>(**started)) {
            vm.push(std::get<Value>(**started));
            return LoopStep::Continue;
        }
        if (!*started && !(started->error().is_catchable() && started->error().exc_type() == ExcType::StopIteration))
            return fail(vm, std::move(started->error()));
        if (*started) {
            release_call_result(std::move(**started), vm.heap);
            return exit_internal(vm, "ForIter: a user __next__ asked the host from a native call");
        }
        vm.release(vm.pop());
        jumped = true;
        return LoopStep::Continue;
    }
    auto step = py_iter_next(vm, iterator);
    if (step && *step) {
        vm.push(**step);
        return LoopStep::Continue;
    }
    if (!step && !(step.error().is_catchable() && step.error().exc_type() == ExcType::StopIteration)) {
        return fail(vm, std::move(step.error()));
    }
    vm.release(vm.pop());
    jumped = true;
    return LoopStep::Continue;
}

// ---- functions ------------------------------------------------------------------------------------

namespace {

// The globals dictionary a function made in the running frame keeps, with one more count.
std::optional<HeapId> captured_globals(VM& vm) {
    if (!vm.frame.name_context) return std::nullopt;
    std::optional<HeapId> g = vm.frame.name_context->globals_dict();
    if (g) vm.heap.inc_ref(*g);
    return g;
}

}  // namespace

LoopStep make_function(VM& vm, FunctionId function, uint8_t defaults) {
    std::optional<HeapId> globals = captured_globals(vm);
    if (defaults == 0 && !globals) {
        vm.push(Value::def_function(function));
        return LoopStep::Continue;
    }
    Function f{function, pop_values(vm, defaults), globals};
    f.defaults.shrink_to_fit();
    vm.push(vm.heap.allocate_value(std::move(f)));
    return LoopStep::Continue;
}

LoopStep make_closure(VM& vm, FunctionId function, uint8_t defaults, uint8_t cells) {
    HeapGuard<std::vector<Value>> cell_values(pop_values(vm, cells), vm.heap);
    for (const Value& c : cell_values.get()) {
        if (!c.is_ref()) return exit_internal(vm, "MakeClosure: expected cell reference on stack");
    }
    std::vector<Value> default_values = pop_values(vm, defaults);
    std::vector<HeapId> cell_ids;
    cell_ids.reserve(cells);
    for (const Value& c : cell_values.take()) cell_ids.push_back(c.heap_id());
    Closure closure{function, std::move(cell_ids), std::move(default_values), captured_globals(vm)};
    vm.push(vm.heap.allocate_value(std::move(closure)));
    return LoopStep::Continue;
}

// ---- unpacking ------------------------------------------------------------------------------------

namespace {

// The TypeError of a value that cannot be unpacked.
RunError cannot_unpack(VM& vm, Value v) {
    if (is_kind(v, HeapKind::Instance)) {
        if (std::optional<Value> attr = class_attr(vm, v.entry()->data<Instance>().class_id, "__iter__")) {
            vm.release(*attr);
            return type_error_not_iterable(value_type_name(vm, v));
        }
    }
    return RunError::exc(ExcType::TypeError, fmt::format("cannot unpack non-iterable {} object", value_type_name(vm, v)));
}

// Room for `count` more values on the operand stack, under the memory limit.
std::optional<RunError> reserve_for(VM& vm, size_t count) {
    if (vm.stack.capacity() - vm.stack.size() < count && vm.heap.tracker().limits.max_memory) {
        if (auto e = vm.heap.tracker().check_memory(uint64_t{16} * count)) {
            return resource_error_into_exception(std::move(*e));
        }
    }
    vm.stack.reserve(vm.stack.size() + count);
    return std::nullopt;
}

// Pushes `items` (taken over) from the last to the first.
void push_reversed(VM& vm, std::span<const Value> items) {
    for (size_t i = items.size(); i-- > 0;) vm.push(items[i]);
}

}  // namespace

LoopStep unpack_sequence(VM& vm, uint8_t count) {
    HeapGuard<Value> value(vm.pop(), vm.heap);
    const Value v = value.get();
    if (is_kind(v, HeapKind::List) || is_kind(v, HeapKind::Tuple)) {
        const std::span<const Value> items = is_kind(v, HeapKind::List)
                                                 ? std::span<const Value>(v.entry()->data<List>().items)
                                                 : v.entry()->data<Tuple>().items();
        if (items.size() != count) return fail(vm, value_error_unpack_count(count, items.size()));
        if (auto e = reserve_for(vm, count)) return fail(vm, std::move(*e));
        for (size_t i = items.size(); i-- > 0;) vm.push(share(items[i]));
        return LoopStep::Continue;
    }
    if (!is_iterable(vm, v)) return fail(vm, cannot_unpack(vm, v));
    auto taken = collect_iterable(vm, v, size_t{count} + 1);
    if (!taken) return fail(vm, std::move(taken.error()));
    HeapGuard<std::vector<Value>> items(std::move(*taken), vm.heap);
    const size_t got = items->size();
    if (got < count) return fail(vm, value_error_unpack_count(count, got));
    if (got > count) {
        if (is_kind(v, HeapKind::Dict)) {
            return fail(vm, value_error_unpack_count(count, v.entry()->data<Dict>().table.live_count()));
        }
        return fail(vm, RunError::exc(ExcType::ValueError, fmt::format("too many values to unpack (expected {})", count)));
    }
    if (auto e = reserve_for(vm, count)) return fail(vm, std::move(*e));
    push_reversed(vm, items.take());
    return LoopStep::Continue;
}

LoopStep unpack_ex(VM& vm, uint8_t before, uint8_t after) {
    HeapGuard<Value> value(vm.pop(), vm.heap);
    const Value v = value.get();
    if (!is_iterable(vm, v)) return fail(vm, cannot_unpack(vm, v));
    auto collected = collect_iterable(vm, v);
    if (!collected) return fail(vm, std::move(collected.error()));
    HeapGuard<std::vector<Value>> items(std::move(*collected), vm.heap);
    const size_t got = items->size();
    const size_t fixed = size_t{before} + after;
    if (got < fixed) {
        return fail(vm, RunError::exc(ExcType::ValueError,
                                      fmt::format("not enough values to unpack (expected at least {}, got {})", fixed, got)));
    }
    if (auto e = reserve_for(vm, fixed + 1)) return fail(vm, std::move(*e));
    std::vector<Value> all = items.take();
    push_reversed(vm, std::span<const Value>(all).subspan(got - after));
    List middle;
    middle.extend_values(std::vector<Value>(all.begin() + before, all.begin() + static_cast<ptrdiff_t>(got - after)));
    vm.push(vm.heap.allocate_value(std::move(middle)));
    push_reversed(vm, std::span<const Value>(all).first(before));
    return LoopStep::Continue;
}

// ---- with statements --------------------------------------------------------------------------------

namespace {

RunError not_a_context_manager(VM& vm, Value v) {
    return RunError::exc(ExcType::TypeError,
                         fmt::format("'{}' object does not support the context manager protocol (missed __exit__ method)",
                                     value_type_name(vm, v)));
}

// Whether the value is an instance whose class defines __exit__, or a heap object with native
// enter and exit.
bool is_context_manager(VM& vm, Value v) {
    if (!v.is_ref()) return false;
    if (is_kind(v, HeapKind::Instance)) {
        std::optional<Value> exit = class_attr(vm, v.entry()->data<Instance>().class_id, "__exit__");
        if (!exit) return false;
        vm.release(*exit);
        return true;
    }
    switch (v.entry()->kind()) {
        case HeapKind::OpenFile:
        case HeapKind::DirScan:
        case HeapKind::DecimalContextManager:
            return true;
        default:
            return false;
    }
}

StringId static_name(VM& vm, std::string_view text) {
    std::optional<StringId> id = vm.interns.lookup(text);
    return id ? *id : vm.interns.intern(text);
}

}  // namespace

LoopStep before_with(VM& vm) {
    const Value manager = vm.peek(0);
    if (!is_context_manager(vm, manager)) return fail(vm, not_a_context_manager(vm, manager));
    // An instance's class must define __enter__ too (looked for after __exit__).
    if (is_kind(manager, HeapKind::Instance)) {
        std::optional<Value> enter = class_attr(vm, manager.entry()->data<Instance>().class_id, "__enter__");
        if (!enter)
            return fail(vm, RunError::exc(ExcType::TypeError,
                                          fmt::format("'{}' object does not support the context manager protocol "
                                                      "(missed __enter__ method)",
                                                      value_type_name(vm, manager))));
        vm.release(*enter);
    }
    std::optional<ArgValues> args(std::in_place);
    return apply_call_outcome(vm, dispatch_dunder(vm, share(manager), static_name(vm, "__enter__"), args));
}

LoopStep with_exit(VM& vm) {
    const Value manager = vm.pop();
    if (!manager.is_ref()) platform::panic("WithExit: expected context-manager ref on stack");
    if (is_kind(manager, HeapKind::Instance) && !is_context_manager(vm, manager)) {
        RunError e = not_a_context_manager(vm, manager);
        vm.release(manager);
        return fail(vm, std::move(e));
    }
    std::optional<ArgValues> args(ArgValues::make({Value::none(), Value::none(), Value::none()}, KwargsValues{}));
    // The manager's count goes to the call.
    return apply_call_outcome(vm, dispatch_dunder(vm, manager, static_name(vm, "__exit__"), args));
}

LoopStep with_except_start(VM& vm) {
    const Value exception = vm.peek(0);
    const Value manager = vm.peek(1);
    if (!exception.is_ref()) platform::panic("WithExceptStart: expected exception ref on stack");
    if (!manager.is_ref()) platform::panic("WithExceptStart: expected context-manager ref on stack");
    if (is_kind(manager, HeapKind::Instance) && !is_context_manager(vm, manager)) {
        return fail(vm, not_a_context_manager(vm, manager));
    }
    // The exception's own type: a user exception class reaches __exit__ as itself.
    Value type;
    if (const Exception* e = exception.entry()->data_if<Exception>()) {
        type = builtin_type_value(exc_type_builtin_type(e->exc.exc_type));
    } else if (const Instance* i = exception.entry()->data_if<Instance>()) {
        type = vm.heap.new_ref(i->class_id);
    } else {
        platform::panic("Instance py_exit called with a non-exception heap id");
    }
    std::optional<ArgValues> args(ArgValues::make({type, share(exception), Value::none()}, KwargsValues{}));
    return apply_call_outcome(vm, dispatch_dunder(vm, share(manager), static_name(vm, "__exit__"), args));
}

// ---- asserts and raise-from --------------------------------------------------------------------------

LoopStep raise_from(VM& vm) {
    HeapGuard<Value> cause(vm.pop(), vm.heap);
    const Value raised = vm.pop();
    std::expected<Value, Value> exception = exception_value(vm, raised);
    if (!exception) {
        RunError e = raise_from_value(vm, exception.error());
        vm.release(exception.error());
        return fail(vm, std::move(e));
    }
    HeapGuard<Value> exc(*exception, vm.heap);
    std::optional<HeapId> cause_id;
    if (!cause->is_none()) {
        std::expected<Value, Value> c = exception_value(vm, cause.take());
        if (!c) {
            vm.release(c.error());
            return fail(vm, RunError::exc(ExcType::TypeError, "exception causes must derive from BaseException"));
        }
        cause_id = c->heap_id();
    }
    SimpleException& record = exc->entry()->data<Exception>().exc;
    if (!record.chain) record.chain = std::make_unique<ExceptionChain>();
    if (std::optional<HeapId> old = std::exchange(record.chain->cause, cause_id)) vm.heap.dec_ref(*old);
    record.chain->suppress_context = true;
    RunError error = raise_from_value(vm, exc.get());
    vm.loop_raised = exc.take();
    return fail(vm, std::move(error));
}

}  // namespace orvik
