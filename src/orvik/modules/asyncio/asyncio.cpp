#include "orvik/modules/asyncio/asyncio.h"

#include <fmt/format.h>

#include <cmath>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/repr/repr.h"
#include "orvik/run/tasks.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/async.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// The longest duration a sleep can be: the largest double below 2^63 nanoseconds, in whole
// nanoseconds.
constexpr types::Duration kLongestSleep{9'223'372'036, 854'774'475};

// The memory check before text of `bytes` bytes is copied (a task's name, an error's message).
std::optional<RunError> text_precheck(VM& vm, size_t bytes) {
    if (auto memory = vm.heap.tracker().check_memory(bytes)) return resource_error_into_exception(*memory);
    return std::nullopt;
}

// str() of a value as a task's name.
std::expected<std::string, RunError> task_name_text(VM& vm, const Value& value) {
    auto text = py_str_text(vm, value);
    if (!text) return text;
    if (auto memory = text_precheck(vm, text->size())) return std::unexpected(std::move(*memory));
    return text;
}

Scheduler& scheduler_for(VM& vm) {
    if (!vm.scheduler) platform::panic("asyncio needs the run's scheduler");
    return *vm.scheduler;
}

// Binds a call to `signature`; the slots, or the binder's error with everything released.
std::expected<ArgSlots, RunError> bind(const NativeSignature& signature, ArgValues&& args, VM& vm) {
    ArgSlots slots(signature);
    if (auto bound = bind_native_args(signature, slots, std::move(args), vm); !bound) {
        drop_with_heap(std::move(slots), vm.heap);
        return std::unexpected(std::move(bound.error()));
    }
    if (auto e = slots.take_error()) {
        drop_with_heap(std::move(slots), vm.heap);
        return std::unexpected(std::move(*e));
    }
    return slots;
}

bool is_awaitable_kind(const Value& v) {
    if (!v.is_ref()) return false;
    switch (v.entry()->kind()) {
        case HeapKind::Coroutine:
        case HeapKind::GatherFuture:
        case HeapKind::ExternalFuture:
        case HeapKind::Task:
        case HeapKind::WaitFuture: return true;
        default: return false;
    }
}

CallOutcome gather(VM& vm, ArgValues&& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_kwargs_unsupported("gather"));
    }
    auto sources = std::move(args).into_sources();
    std::vector<Value> items;
    items.reserve(sources.positional.size());
    while (!sources.positional.empty()) items.push_back(sources.positional.take());
    for (const Value& item : items) {
        if (is_awaitable_kind(item)) continue;
        for (Value v : items) vm.release(v);
        return std::unexpected(type_error("An asyncio.Future, a coroutine or an awaitable is required"));
    }
    GatherFuture g;
    g.items = std::move(items);
    return CallResult(vm.heap.allocate_value(std::move(g)));
}

CallOutcome run(VM& vm, ArgValues&& args) {
    const size_t given = args.positional_count();
    if (given != 1 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("{}() takes exactly one argument ({} given)", "asyncio.run", given)));
    }
    auto sources = std::move(args).into_sources();
    return CallResult(call_result::AwaitValue{sources.positional.take()});
}

// What the session's sleep mode makes of a duration: the host's own sleep, the machine's sleep
// of at most the mode's maximum, or nothing to sleep at all.
std::optional<types::OsFunction> sleep_call(const Scheduler& s, types::Duration d) {
    const types::SleepPolicy policy =
        s.os_policy ? s.os_policy->sleep : types::SleepPolicy(types::policy::SystemSleep{types::kDefaultMaxSleep});
    if (std::holds_alternative<types::policy::CallHost>(policy)) return types::os::AsyncSleep{d};
    if (const auto* system = std::get_if<types::policy::SystemSleep>(&policy)) {
        const types::Duration max = system->max;
        if (max.secs < d.secs || (max.secs == d.secs && max.nanos < d.nanos)) d = max;
        if (d.secs == 0 && d.nanos == 0) return std::nullopt;
        return types::os::AsyncSystemSleep{d};
    }
    return std::nullopt;
}

CallOutcome sleep(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "sleep", ArgErrorStyle::Python, {NativeParam::positional("delay", true), NativeParam::positional("result", false)});
    auto slots = bind(kSignature, std::move(args), vm);
    if (!slots) return std::unexpected(std::move(slots.error()));
    std::optional<Value> delay = slots->take(0);
    if (!delay) {
        RunError missing = missing_argument_error(kSignature, 0);
        drop_with_heap(std::move(*slots), vm.heap);
        return std::unexpected(std::move(missing));
    }
    const Value result = slots->take(1).value_or(Value::none());
    drop_with_heap(std::move(*slots), vm.heap);
    const std::optional<double> seconds = asyncio_seconds(*delay, vm.heap, vm.interns);
    if (!seconds) {
        RunError error = type_error_unsupported_comparison("<=", value_type_name(vm, *delay), "int");
        vm.release(*delay);
        vm.release(result);
        return std::unexpected(std::move(error));
    }
    vm.release(*delay);
    if (std::isnan(*seconds)) {
        vm.release(result);
        return std::unexpected(RunError::exc(ExcType::ValueError, "Invalid delay: NaN (not a number)"));
    }
    Scheduler& s = scheduler_for(vm);
    std::optional<types::OsFunction> call = sleep_call(s, asyncio_duration(*seconds));
    if (!call) return CallResult(new_resolved_external_future(vm, result, true));
    s.set_sleep_continuation(SleepContinuation{result, std::nullopt}, vm.heap);
    return CallResult(call_result::OsCall{std::move(*call)});
}

CallOutcome create_task(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "create_task", ArgErrorStyle::Python, {NativeParam::positional("coro", true), NativeParam::keyword_only("name")});
    auto slots = bind(kSignature, std::move(args), vm);
    if (!slots) return std::unexpected(std::move(slots.error()));
    std::optional<Value> coro = slots->take(0);
    std::optional<Value> name = slots->take(1);
    drop_with_heap(std::move(*slots), vm.heap);
    const auto release = [&] {
        if (coro) vm.release(*coro);
        if (name) vm.release(*name);
    };
    if (!coro) {
        release();
        return std::unexpected(missing_argument_error(kSignature, 0));
    }
    const HeapKind kind = coro->is_ref() ? coro->entry()->kind() : HeapKind::Str;
    if (kind != HeapKind::Coroutine && kind != HeapKind::ExternalFuture && kind != HeapKind::WaitFuture) {
        auto shown = py_repr_text(vm, *coro);
        release();
        if (!shown) return std::unexpected(std::move(shown.error()));
        return std::unexpected(type_error(fmt::format("a coroutine was expected, got {}", *shown)));
    }
    Scheduler& s = scheduler_for(vm);
    Task task;
    if (!name || name->is_none()) {
        task.name = fmt::format("Task-{}", s.next_task_name++);
    } else {
        auto text = task_name_text(vm, *name);
        if (!text) {
            release();
            return std::unexpected(std::move(text.error()));
        }
        task.name = std::move(*text);
    }
    if (name) vm.release(*name);
    const HeapId awaitable = coro->heap_id();
    task.coroutine = awaitable;  // the argument's reference
    const Value handle = vm.heap.allocate_value(std::move(task));
    const HeapId id = handle.heap_id();
    Heap& heap = vm.heap;
    HeapView view = heap.view(awaitable);
    if (kind == HeapKind::Coroutine) {
        const bool fresh = view.data<Coroutine>().state == Coroutine::State::New;
        std::optional<TaskId> spawned = fresh ? s.spawn_task(awaitable, id, true, heap) : std::nullopt;
        if (spawned)
            heap.view(id).data<Task>().task_id = *spawned;
        else
            set_task_outcome(heap, id, std::unexpected(runtime_error("cannot reuse already awaited coroutine")));
    } else if (kind == HeapKind::ExternalFuture) {
        ExternalFuture& f = view.data<ExternalFuture>();
        if (f.state == ExternalFuture::State::Resolved) {
            set_task_outcome(heap, id, clone_value(f.result, heap));
        } else if (f.state == ExternalFuture::State::Failed) {
            set_task_outcome(heap, id, std::unexpected(f.error->copy()));
        } else if (!f.awaiter) {
            heap.inc_ref(id);
            f.awaiter = awaiter::UserTask{id};
        } else {
            set_task_outcome(heap, id, std::unexpected(runtime_error("cannot reuse already awaited future")));
        }
    } else if (auto begun = create_task_for_wait(vm, awaitable, id); !begun) {
        vm.release(handle);
        return std::unexpected(std::move(begun.error()));
    }
    return CallResult(handle);
}

CallOutcome wait(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "wait", ArgErrorStyle::Python,
        {NativeParam::positional("fs", true), NativeParam::keyword_only("timeout"), NativeParam::keyword_only("return_when")});
    auto slots = bind(kSignature, std::move(args), vm);
    if (!slots) return std::unexpected(std::move(slots.error()));
    std::optional<Value> fs = slots->take(0);
    std::optional<Value> timeout = slots->take(1);
    std::optional<Value> return_when = slots->take(2);
    drop_with_heap(std::move(*slots), vm.heap);
    const auto release = [&] {
        for (auto* v : {&fs, &timeout, &return_when})
            if (*v) vm.release(**v);
    };
    if (!fs) {
        release();
        return std::unexpected(missing_argument_error(kSignature, 0));
    }
    Scheduler& s = scheduler_for(vm);
    bool timed_out = false;
    std::optional<types::OsFunction> timer;
    if (timeout && !timeout->is_none()) {
        const std::optional<double> seconds = asyncio_seconds(*timeout, vm.heap, vm.interns);
        if (!seconds) {
            RunError error = type_error(fmt::format("unsupported operand type(s) for +: 'float' and '{}'",
                                                    value_type_name(vm, *timeout)));
            release();
            return std::unexpected(std::move(error));
        }
        if (!(*seconds > 0)) {
            timed_out = true;
        } else {
            timer = sleep_call(s, asyncio_duration(*seconds));
            timed_out = !timer;
        }
    }
    if (timeout) vm.release(*timeout);
    WaitFuture w;
    w.fs = *fs;
    w.return_when_arg = return_when.value_or(Value::absent());
    w.timed_out = timed_out;
    const Value made = vm.heap.allocate_value(std::move(w));
    if (!timer) return CallResult(made);
    // The wait is the call's value once the host has answered the sleep of its timeout.
    s.set_sleep_continuation(SleepContinuation{Value::none(), made.heap_id()}, vm.heap);
    return CallResult(call_result::OsCall{std::move(*timer)});
}

// ---- Task objects ------------------------------------------------------------------------------

Value str_value(std::string_view text, Heap& heap) { return str_value_from_slice(text, heap); }

std::expected<Value, RunError> task_method(VM& vm, const Value& receiver, std::string_view name, ArgValues&& args) {
    Heap& heap = vm.heap;
    Task& t = heap.view(receiver).data<Task>();
    const auto no_args = [&](std::string_view shown) { return std::move(args).check_no_args(shown, heap); };
    if (name == "cancel") {
        const size_t given = args.positional_count();
        const bool keywords = args.has_keywords();
        drop_with_heap(std::move(args), heap);
        if (given > 1 || keywords) return std::unexpected(type_error_at_most_args("Task.cancel", 1, given));
        if (t.state != Task::State::Pending) return Value::boolean(false);
        return std::unexpected(RunError::exc(ExcType::NotImplementedError,
                                             "Task.cancel() is not implemented: Orvik does not support cancelling tasks"));
    }
    if (name == "set_name") {
        const size_t given = args.positional_count();
        if (given != 1 || args.has_keywords()) {
            drop_with_heap(std::move(args), heap);
            return std::unexpected(type_error_arg_count("Task.set_name", 1, given));
        }
        const Value v = std::move(args).into_sources().positional.take();
        auto text = task_name_text(vm, v);
        vm.release(v);
        if (!text) return std::unexpected(std::move(text.error()));
        heap.view(receiver).data<Task>().name = std::move(*text);
        return Value::none();
    }
    static constexpr std::string_view kNoArgs[] = {"cancelled", "done", "exception", "get_coro", "get_name", "result"};
    if (std::find(std::begin(kNoArgs), std::end(kNoArgs), name) == std::end(kNoArgs)) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(attribute_error_no_attribute("_asyncio.Task", name));
    }
    if (auto checked = no_args(fmt::format("Task.{}", name)); !checked) return std::unexpected(std::move(checked.error()));
    Task& task = heap.view(receiver).data<Task>();
    if (name == "cancelled") return Value::boolean(false);
    if (name == "done") return Value::boolean(task.state != Task::State::Pending);
    if (name == "get_coro") return heap.new_ref(task.coroutine);
    if (name == "get_name") {
        if (auto memory = text_precheck(vm, task.name.size())) return std::unexpected(std::move(*memory));
        return str_value(task.name, heap);
    }
    if (task.state == Task::State::Pending)
        return std::unexpected(RunError::exc(ExcType::InvalidStateError,
                                             name == "result" ? "Result is not set." : "Exception is not set."));
    if (name == "result") {
        if (task.state == Task::State::Completed) return clone_value(task.result, heap);
        return std::unexpected(task.error->copy());
    }
    if (task.state == Task::State::Completed) return Value::none();
    const RunError& error = *task.error;
    // What the copy and the exception object made of it take: 96 bytes and the message besides
    // the copy for an internal error, 96 bytes and the copy twice for an exception.
    const uint64_t copied = error.copy_size();
    uint64_t estimate = UINT64_MAX;
    if (copied < (uint64_t{1} << 63)) {
        const uint64_t extra = error.is_internal() ? error.internal_message().size() : copied;
        estimate = 96 + copied > UINT64_MAX - extra ? UINT64_MAX : 96 + copied + extra;
    }
    if (auto memory = text_precheck(vm, estimate)) return std::unexpected(std::move(*memory));
    if (error.is_internal()) return exception_object_from_error(vm, runtime_error(error.internal_message()));
    if (error.is_catchable()) return exception_object_from_error(vm, error);
    return exception_object_from_error(vm, RunError::exc(error.exc_type(), error.message()));
}

}  // namespace

std::optional<double> asyncio_seconds(const Value& value, const Heap& heap, const Interns& interns) {
    const auto from_big = [](const types::BigInt& b) {
        if (auto d = bigint_to_f64(b)) return *d;
        return b.is_negative() ? -HUGE_VAL : HUGE_VAL;
    };
    switch (value.kind()) {
        case ValueKind::Bool: return value.as_bool() ? 1.0 : 0.0;
        case ValueKind::Int: return static_cast<double>(value.as_int());
        case ValueKind::Float: return value.as_float();
        case ValueKind::InternLongInt: return from_big(interns.get_long_int(value.long_int_id()).value);
        case ValueKind::Ref:
            if (value.entry()->kind() == HeapKind::LongInt) return from_big(value.entry()->data<LongInt>().value);
            return std::nullopt;
        default: return std::nullopt;
    }
    (void)heap;
}

types::Duration asyncio_duration(double seconds) {
    if (!(seconds > 0)) return {};
    auto d = types::duration_from_secs_f64(seconds);
    if (!d) return kLongestSleep;
    return *d;
}

CallOutcome call_task_method(VM& vm, const Value& task, const StrKey& name, ArgValues&& args) {
    auto r = task_method(vm, task, name.as_str(vm.interns), std::move(args));
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

CallOutcome dispatch_asyncio(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<AsyncioFunction>(function)) {
        case AsyncioFunction::Gather: return gather(vm, std::move(args));
        case AsyncioFunction::Run: return run(vm, std::move(args));
        case AsyncioFunction::Sleep: return sleep(vm, std::move(args));
        case AsyncioFunction::CreateTask: return create_task(vm, std::move(args));
        case AsyncioFunction::Wait: return wait(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    platform::panic(fmt::format("asyncio has no function {}", function));
}

}  // namespace orvik
