#include "orvik/bytecode/vm/exceptions.h"

#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/modules/imports/module_registry.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/run/tasks.h"
#include "orvik/types/exception.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

Exception* exception_payload(VM&, Value v) {
    if (!v.is_ref()) return nullptr;
    return v.entry()->data_if<Exception>();
}

Exception* exception_payload(VM& vm, HeapId id) {
    return vm.heap.read_ptr(id).data_if<Exception>();
}

std::optional<HeapId> context_of(VM& vm, HeapId id) {
    Exception* x = exception_payload(vm, id);
    if (!x || !x->exc.chain) return std::nullopt;
    return x->exc.chain->context;
}

// The traceback entry of position `p` in the frame `f`.
RawStackFrame traceback_entry(VM& vm, const CallFrame& f, uint32_t p, bool hide_caret) {
    return RawStackFrame{location_of(*f.code, p), vm.frame_name_of(f), hide_caret, nullptr};
}

// What the unwinder runs after popping a frame marked `is_initializer` (an __init__ call or a
// module body); its flag goes with the traceback entry of that frame's call site.
bool initializer_abort(VM& vm, const CallFrame&) {
    // A module body that raised: its module (on the operand stack below the frame) leaves the
    // registry, so that a later import tries again. Nothing to undo for an __init__ frame.
    forget_failed_import(vm);
    return false;
}

// Pops the running frame after no handler was found in it, recording the caller's traceback
// entry. Returns the popped frame's flags.
CallFrame pop_for_unwind(VM& vm, RunError* error) {
    const CallFrame popped = vm.frame;
    vm.pop_frame();
    bool flag = false;
    if (popped.is_initializer) flag = initializer_abort(vm, popped);
    if (error && !error->is_internal() && popped.call_offset && !vm.frame.frozen) {
        RawStackFrame entry = traceback_entry(vm, vm.frame, *popped.call_offset, flag);
        error->raise().append_frame(std::move(entry));
    }
    vm.instruction_ip = popped.call_offset.value_or(vm.frame.ip);
    return popped;
}

}  // namespace

std::optional<CodeRange> location_of(const Code& code, uint32_t p) {
    const LocationEntry* e = code.location_at(p);
    if (!e) return std::nullopt;
    return e->range;
}

void set_raise_frame(VM& vm, RunError& error) {
    if (error.is_internal() || vm.frame.frozen || error.raise().frame) return;
    error.raise().append_frame(traceback_entry(vm, vm.frame, vm.instruction_ip, false));
}

namespace {

// An exception object kept for the record of an error that left the frames holding it.
struct KeptException {
    const VM* vm;
    const ExceptionRaise* raise;  // the error's record (it stays put while the error moves)
    Value object;
};
constexpr size_t kKeptExceptions = 16;
thread_local std::vector<KeptException> t_kept;

}  // namespace

void keep_exception_object(VM& vm, RunError& error, Value object) {
    if (error.is_internal() || !object.is_ref() || object.entry()->kind() != HeapKind::Exception) {
        vm.release(object);
        return;
    }
    const ExceptionRaise* raise = &error.raise();
    for (auto it = t_kept.begin(); it != t_kept.end(); ++it) {
        if (it->raise != raise) continue;
        const Value old = it->object;
        t_kept.erase(it);
        vm.heap.release(old);
        break;
    }
    if (t_kept.size() >= kKeptExceptions) {
        const KeptException oldest = t_kept.front();
        t_kept.erase(t_kept.begin());
        oldest.vm->heap.release(oldest.object);
    }
    t_kept.push_back(KeptException{&vm, raise, object});
}

void release_kept_exceptions(VM& vm) {
    for (size_t i = 0; i < t_kept.size();) {
        if (t_kept[i].vm != &vm) {
            ++i;
            continue;
        }
        const Value object = t_kept[i].object;
        t_kept.erase(t_kept.begin() + static_cast<std::ptrdiff_t>(i));
        vm.heap.release(object);
    }
    // An empty keeping holds no memory: a run that is dropped gives back every byte.
    if (t_kept.empty()) std::vector<KeptException>().swap(t_kept);
}

RunError missing_key_error(VM& vm, RunError error, const Value& key) {
    if (!error.is_catchable()) return error;
    keep_exception_object(vm, error, missing_key_error_object(vm, error, key));
    return error;
}

Value exception_object_from_error(VM& vm, const RunError& error) {
    ORVIK_ASSERT(!error.is_internal());
    if (error.is_catchable() || error.kind() == RunError::Kind::UncatchableExc) {
        for (auto it = t_kept.begin(); it != t_kept.end(); ++it) {
            if (it->raise != &error.raise() || it->vm != &vm) continue;
            const Value object = it->object;
            t_kept.erase(it);
            // Code that rewrote the record (a StopIteration turned into RuntimeError) made it
            // another exception.
            const Exception& x = object.entry()->data<Exception>();
            if (x.exc.exc_type == error.exc_type() && x.exc.arg == error.message()) return object;
            vm.release(object);
            break;
        }
    }
    Exception e;
    e.exc.exc_type = error.exc_type();
    e.exc.arg = error.message();
    return vm.heap.allocate_value(std::move(e));
}

Value missing_key_error_object(VM& vm, const RunError& error, const Value& key) {
    Exception e;
    e.exc.exc_type = error.exc_type();
    e.exc.arg = error.message();
    const Value item = clone_value(key, vm.heap);
    e.args = allocate_tuple(std::span<const Value>(&item, 1), vm.heap).heap_id();
    return vm.heap.allocate_value(std::move(e));
}

void set_exception_context(VM& vm, HeapId exception, std::optional<HeapId> context) {
    Exception* e = exception_payload(vm, exception);
    if (!e) ORVIK_UNREACHABLE("set_exception_context is only called on exceptions");
    if (!e->exc.chain) e->exc.chain = std::make_unique<ExceptionChain>();
    const std::optional<HeapId> old = e->exc.chain->context;
    e->exc.chain->context = context;
    if (old) vm.heap.dec_ref(*old);
}

void unwind_all(VM& vm, RunError& error) {
    while (!vm.frames.empty()) pop_for_unwind(vm, &error);
}

UnwindOutcome unwind_exception(VM& vm, RunError error, std::optional<Value> exc_value) {
    // Internal and uncatchable errors reach no handler: they record where they were raised and
    // pop every frame.
    if (!error.is_catchable()) {
        set_raise_frame(vm, error);
        if (exc_value) vm.release(*exc_value);
        unwind_all(vm, error);
        return unwind::Escaped{std::move(error)};
    }
    // The exception object.
    const Value e = exc_value ? *exc_value : exception_object_from_error(vm, error);
    // Chain it to the exception being handled.
    if (e.is_ref()) {
        std::optional<HeapId> handled;
        for (auto it = vm.exception_stack.rbegin(); it != vm.exception_stack.rend(); ++it) {
            if (it->error) continue;
            if (it->exception.is_ref()) handled = it->exception.heap_id();
            break;
        }
        if (handled && *handled != e.heap_id()) {
            // A context chain that already leads back to e is cut there, so that setting e's
            // context cannot close a loop.
            std::optional<HeapId> x = handled;
            for (uint64_t step = 1; x; ++step) {
                if (step % 64 == 0) {
                    if (auto timeout = vm.heap.tracker().check_time()) {
                        vm.release(e);
                        RunError t = resource_error_into_exception(*timeout);
                        set_raise_frame(vm, t);
                        unwind_all(vm, t);
                        return unwind::Escaped{std::move(t)};
                    }
                }
                const std::optional<HeapId> next = context_of(vm, *x);
                if (next && *next == e.heap_id()) {
                    set_exception_context(vm, *x, std::nullopt);
                    break;
                }
                x = next;
            }
            vm.heap.inc_ref(*handled);
            set_exception_context(vm, e.heap_id(), handled);
        }
    }
    // Search the running frame's table, then the callers'.
    for (bool raising_frame = true;; raising_frame = false) {
        const ExceptionEntry* entry = vm.frame.code->handler_at(vm.instruction_ip);
        if (entry) {
            const size_t target = size_t{vm.frame.stack_base} + vm.frame.locals_count +
                                  entry->stack_depth;
            if (vm.stack.size() < target) {
                // Code the compiler made never gets here; loaded code that does ends the run.
                vm.release(e);
                RunError broken = RunError::internal(
                    fmt::format("handler stack depth {} exceeds the stack of {}", target, vm.stack.size()));
                unwind_all(vm, broken);
                return unwind::Escaped{std::move(broken)};
            }
            vm.truncate_stack(target);
            const size_t keep = size_t{vm.frame.exception_stack_base} + entry->exception_depth;
            while (vm.exception_stack.size() > keep) {
                HandledException h = std::move(vm.exception_stack.back());
                vm.exception_stack.pop_back();
                vm.release(h.exception);
            }
            vm.frame.ip = entry->handler;
            if (entry->kind == ExceptionKind::Consuming) vm.push(clone_value(e, vm.heap));
            HandledException handled;
            handled.exception = e;
            if (vm.frame.frozen) {
                handled.error = std::make_unique<RunError>(std::move(error));
            } else if (!error.is_internal()) {
                if (error.raise().frame) {
                    handled.traceback = std::move(error.raise().frame);
                } else if (raising_frame) {
                    handled.raise_site = traceback_entry(vm, vm.frame, vm.instruction_ip, false);
                }
            }
            vm.exception_stack.push_back(std::move(handled));
            return unwind::Handled{};
        }
        // The error leaves the frame it was raised in: it records the raise site. (An error
        // handled where it was raised is dropped, so its raise frame is never made.)
        if (raising_frame) set_raise_frame(vm, error);
        if (vm.frames.empty()) break;
        const CallFrame popped = pop_for_unwind(vm, &error);
        if (popped.returns_to_native) {
            // Out of a nested run: the native caller gets the error, which keeps its object.
            keep_exception_object(vm, error, e);
            return unwind::Escaped{std::move(error)};
        }
    }
    // No handler in the root frame. Spawned tasks fail into the scheduler; the main code's
    // errors end the run. Either way the error keeps its object.
    keep_exception_object(vm, error, e);
    if (fails_into_scheduler(vm)) {
        TaskFailureStep step = fail_current_task(vm, std::move(error));
        if (auto* raise = std::get_if<task_failure::Raise>(&step)) return unwind::Retry{std::move(raise->error)};
        if (auto* up = std::get_if<task_failure::PassUp>(&step)) return unwind::Escaped{std::move(up->error)};
        return unwind::Handled{};
    }
    return unwind::Escaped{std::move(error)};
}

std::optional<RunError> handle_error(VM& vm, RunError error, std::optional<Value> exc_value) {
    UnwindOutcome outcome = unwind_exception(vm, std::move(error), exc_value);
    for (;;) {
        if (std::holds_alternative<unwind::Handled>(outcome)) return std::nullopt;
        if (auto* escaped = std::get_if<unwind::Escaped>(&outcome)) {
            return std::move(escaped->error);
        }
        outcome = unwind_exception(vm, std::move(std::get<unwind::Retry>(outcome).error),
                                   std::nullopt);
    }
}

std::optional<ExcType> exception_type_of_object(VM& vm, Value exception) {
    if (auto t = as_builtin_type(exception)) return type_exc_type(*t);
    if (Exception* x = exception_payload(vm, exception)) return x->exc.exc_type;
    return std::nullopt;
}

RunError raise_from_value(VM& vm, Value value) {
    RunError error = [&] {
        if (auto t = as_builtin_type(value)) {
            if (auto exc = type_exc_type(*t)) return RunError::exc(*exc);
        }
        if (Exception* x = exception_payload(vm, value)) {
            return RunError::exc(x->exc.exc_type, x->exc.arg);
        }
        return RunError::exc(ExcType::TypeError, "exceptions must derive from BaseException");
    }();
    // The raise site is recorded by the unwinder when the error leaves its frame.
    return error;
}

std::expected<Value, Value> exception_value(VM& vm, Value value) {
    if (auto t = as_builtin_type(value)) {
        if (auto exc = type_exc_type(*t)) {
            Exception e;
            e.exc.exc_type = *exc;
            return vm.heap.allocate_value(std::move(e));
        }
    }
    if (exception_payload(vm, value)) return value;
    return std::unexpected(value);
}

RunError assertion_error(VM&, std::optional<std::string> message) {
    // The raise site is recorded by the unwinder when the error leaves its frame.
    return RunError::exc(ExcType::AssertionError, std::move(message));
}

}  // namespace orvik
