// asyncio.wait in the scheduler: the start of a wait (its arguments checked, its inputs
// registered), its completion rule, its end (the done and pending sets), its timer, and the
// small outcome operations on Task objects that create_task needs.
#include <fmt/format.h>

#include <algorithm>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/set_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/operators/operators.h"
#include "orvik/run/tasks.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/async.h"
#include "orvik/types/set.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

RunError empty_wait() { return RunError::exc(ExcType::ValueError, "Set of Tasks/Futures is empty."); }

// Bytes the wait's lists and sets are counted at per item.
constexpr uint64_t kWaitItemBytes = 112;

std::optional<RunError> memory_check(Heap& heap, uint64_t extra) {
    if (auto memory = heap.tracker().check_memory(extra)) return resource_error_into_exception(*memory);
    return std::nullopt;
}

WaitFuture& wait_of(Heap& heap, HeapId id) {
    WaitFuture* w = heap.view(id).data_if<WaitFuture>();
    if (!w) platform::panic("wait id stopped referring to a WaitFuture");
    return *w;
}

bool finished(HeapView& view) {
    if (const Task* t = view.data_if<Task>()) return t->state != Task::State::Pending;
    if (const ExternalFuture* f = view.data_if<ExternalFuture>()) return f->state != ExternalFuture::State::Pending;
    ORVIK_UNREACHABLE("internal error: entered unreachable code: wait inputs are validated tasks or futures");
}

bool failed(HeapView& view) {
    if (const Task* t = view.data_if<Task>()) return t->state == Task::State::Failed;
    if (const ExternalFuture* f = view.data_if<ExternalFuture>()) return f->state == ExternalFuture::State::Failed;
    return false;
}

bool is_slot_of(const Awaiter& a, HeapId wait) {
    const auto* slot = std::get_if<awaiter::WaitSlot>(&a);
    return slot && slot->wait == wait;
}

// Whether the wait's rule is met (a fired timer meets every rule).
bool complete(const WaitFuture& w) {
    if (w.timed_out) return true;
    switch (w.return_when) {
        case WaitFuture::ReturnWhen::AllCompleted: return w.pending.empty();
        case WaitFuture::ReturnWhen::FirstException: return w.failed_any || w.pending.empty();
        case WaitFuture::ReturnWhen::FirstCompleted: return !w.done.empty();
    }
    return false;
}

// The type name "expect a list of futures" shows for a single awaitable, if `fs` is one.
std::optional<std::string_view> single_awaitable_name(const Value& fs) {
    if (!fs.is_ref()) return std::nullopt;
    switch (fs.entry()->kind()) {
        case HeapKind::Coroutine:
        case HeapKind::WaitFuture: return "coroutine";
        case HeapKind::GatherFuture: return "GatheringFuture";
        case HeapKind::ExternalFuture: return "Future";
        case HeapKind::Task: return "Task";
        default: return std::nullopt;
    }
}

std::expected<WaitFuture::ReturnWhen, RunError> return_when_of(VM& vm, Value arg) {
    static constexpr std::pair<std::string_view, WaitFuture::ReturnWhen> kModes[] = {
        {"FIRST_COMPLETED", WaitFuture::ReturnWhen::FirstCompleted},
        {"FIRST_EXCEPTION", WaitFuture::ReturnWhen::FirstException},
        {"ALL_COMPLETED", WaitFuture::ReturnWhen::AllCompleted},
    };
    for (const auto& [name, mode] : kModes) {
        const Value text = str_value_from_slice(name, vm.heap);
        auto equal = py_eq_bool(vm, arg, text);
        vm.release(text);
        if (!equal) return std::unexpected(std::move(equal.error()));
        if (*equal) return mode;
    }
    auto shown = py_str_text(vm, arg);
    if (!shown) return std::unexpected(std::move(shown.error()));
    if (auto memory = memory_check(vm.heap, 27 + shown->size())) return std::unexpected(std::move(*memory));
    return std::unexpected(RunError::exc(ExcType::ValueError, "Invalid return_when value: " + *shown));
}

// The three passes over the items: an earlier kind of fault wins wherever it stands.
std::optional<RunError> validate_wait_inputs(VM& vm, const std::vector<Value>& items) {
    const auto kind = [](const Value& v) { return v.is_ref() ? std::optional(v.entry()->kind()) : std::nullopt; };
    for (const Value& v : items)
        if (kind(v) == HeapKind::Coroutine || kind(v) == HeapKind::WaitFuture)
            return RunError::exc(ExcType::TypeError, "Passing coroutines is forbidden, use tasks explicitly.");
    for (const Value& v : items)
        if (kind(v) != HeapKind::Task && kind(v) != HeapKind::ExternalFuture)
            return attribute_error_no_attribute(value_type_name(vm, v), "add_done_callback");
    for (const Value& v : items)
        if (const ExternalFuture* f = v.entry()->data_if<ExternalFuture>();
            f && f->state == ExternalFuture::State::Pending && f->awaiter)
            return runtime_error("cannot reuse already awaited future");
    return std::nullopt;
}

// The (done, pending) pair: two new sets, each in input order.
std::expected<Value, RunError> build_wait_result(VM& vm, const std::vector<Value>& inputs, const std::vector<HeapId>& done) {
    if (auto memory = memory_check(vm.heap, kWaitItemBytes * inputs.size())) return std::unexpected(std::move(*memory));
    Set finished_set;
    Set pending_set;
    for (const Value& input : inputs) {
        const bool is_done = std::find(done.begin(), done.end(), input.heap_id()) != done.end();
        auto added = set_add_value(is_done ? finished_set.table : pending_set.table, clone_value(input, vm.heap), vm);
        if (!added) {
            release_set_storage(std::move(finished_set.table), vm.heap);
            release_set_storage(std::move(pending_set.table), vm.heap);
            return std::unexpected(std::move(added.error()));
        }
    }
    const Value pair[] = {vm.heap.allocate_value(std::move(finished_set)), vm.heap.allocate_value(std::move(pending_set))};
    return allocate_tuple(pair, vm.heap);
}

}  // namespace

void set_task_outcome(Heap& heap, HeapId task, std::expected<Value, RunError> outcome) {
    Task* t = heap.view(task).data_if<Task>();
    if (!t) platform::panic("internal error: entered unreachable code: create_task allocated a non-task handle");
    t->error.reset();
    if (outcome) {
        t->state = Task::State::Completed;
        t->result = *outcome;
    } else {
        t->state = Task::State::Failed;
        t->error = std::move(outcome.error());
    }
}

void discard_external_future(VM& vm, HeapId future) {
    if (const ExternalFuture* f = vm.heap.view(future).data_if<ExternalFuture>(); f && vm.scheduler)
        if (auto listed = vm.scheduler->take_external(f->call_id)) vm.heap.dec_ref(*listed);
    vm.heap.dec_ref(future);
}

std::expected<void, RunError> asyncio_wait_start(VM& vm, HeapId wait) {
    Heap& heap = vm.heap;
    WaitFuture* w = &wait_of(heap, wait);
    if (w->state == WaitFuture::State::Pending) {
        if (!w->awaiter && w->retry_owner && w->retry_owner == vm.scheduler->current_task) return {};
        return std::unexpected(runtime_error("coroutine is being awaited already"));
    }
    if (w->state == WaitFuture::State::Consumed) return std::unexpected(runtime_error("cannot reuse already awaited coroutine"));
    const Value fs = std::exchange(w->fs, Value::absent());
    const Value return_when = std::exchange(w->return_when_arg, Value::absent());
    const std::optional<HeapId> timer = std::exchange(w->timer, std::nullopt);
    const bool over = w->timed_out;
    w->state = WaitFuture::State::Consumed;
    if (!fs.is_present()) platform::panic("wait arguments hold the input set");
    std::vector<Value> items;
    const auto fail = [&](RunError error) -> std::expected<void, RunError> {
        for (Value v : items) vm.release(v);
        vm.release(fs);
        if (return_when.is_present()) vm.release(return_when);
        if (timer) discard_external_future(vm, *timer);
        return std::unexpected(std::move(error));
    };
    if (auto single = single_awaitable_name(fs))
        return fail(RunError::exc(ExcType::TypeError, fmt::format("expect a list of futures, not {}", *single)));
    auto truthy = py_bool(vm, fs);
    if (!truthy) return fail(std::move(truthy.error()));
    if (!*truthy) return fail(empty_wait());
    WaitFuture::ReturnWhen mode = WaitFuture::ReturnWhen::AllCompleted;
    if (return_when.is_present()) {
        auto m = return_when_of(vm, return_when);
        if (!m) return fail(std::move(m.error()));
        mode = *m;
    }
    auto collected = collect_iterable(vm, fs);
    if (!collected) return fail(std::move(collected.error()));
    items = std::move(*collected);
    if (auto memory = memory_check(heap, kWaitItemBytes * items.size())) return fail(std::move(*memory));
    if (auto invalid = validate_wait_inputs(vm, items)) return fail(std::move(*invalid));
    std::vector<Value> inputs;
    for (Value v : items) {
        const bool seen = std::any_of(inputs.begin(), inputs.end(), [&](const Value& i) { return i.heap_id() == v.heap_id(); });
        if (seen)
            vm.release(v);
        else
            inputs.push_back(v);
    }
    items.clear();
    if (inputs.empty()) {
        items = std::move(inputs);
        return fail(empty_wait());
    }
    std::vector<HeapId> done;
    std::vector<HeapId> pending;
    bool failed_any = false;
    for (const Value& input : inputs) {
        HeapView view = heap.view(input.heap_id());
        if (finished(view)) {
            done.push_back(input.heap_id());
            failed_any |= failed(view);
        } else {
            pending.push_back(input.heap_id());
        }
    }
    bool timed_out = over;
    if (timer)
        if (const ExternalFuture* t = heap.view(*timer).data_if<ExternalFuture>(); t && t->state != ExternalFuture::State::Pending)
            timed_out = true;
    for (HeapId p : pending) {
        heap.inc_ref(wait);
        const Awaiter slot = awaiter::WaitSlot{wait, p};
        HeapView view = heap.view(p);
        if (ExternalFuture* f = view.data_if<ExternalFuture>())
            f->awaiter = slot;
        else
            view.data<Task>().awaiters.push_back(slot);
    }
    vm.release(fs);
    if (return_when.is_present()) vm.release(return_when);
    w = &wait_of(heap, wait);
    w->state = WaitFuture::State::Pending;
    w->timer = timer;
    w->inputs = std::move(inputs);
    w->done = std::move(done);
    w->pending = std::move(pending);
    w->failed_any = failed_any;
    w->timed_out = timed_out;
    w->return_when = mode;
    w->retry_owner.reset();
    w->turns_given = 0;
    w->awaiter.reset();
    return {};
}

WaitBegin begin_wait(VM& vm, HeapId wait, Awaiter a) {
    if (auto started = asyncio_wait_start(vm, wait); !started) {
        release_awaiter(a, vm.heap);
        return std::unexpected(std::move(started.error()));
    }
    WaitFuture& w = wait_of(vm.heap, wait);
    if (w.state != WaitFuture::State::Pending)
        platform::panic("internal error: entered unreachable code: begin_wait leaves a pending wait future");
    w.awaiter = a;
    if (!complete(w)) return std::optional<Value>();
    auto finished_wait = finish_wait(vm, wait);
    if (!finished_wait) return std::unexpected(std::move(finished_wait.error()));
    if (!*finished_wait) platform::panic("a complete wait with an awaiter finishes");
    if ((*finished_wait)->awaiter) release_awaiter(*(*finished_wait)->awaiter, vm.heap);
    return std::optional<Value>((*finished_wait)->result);
}

std::expected<std::optional<FinishedWait>, RunError> finish_wait(VM& vm, HeapId wait) {
    Heap& heap = vm.heap;
    WaitFuture* w = &wait_of(heap, wait);
    if (w->state != WaitFuture::State::Pending) return std::optional<FinishedWait>();
    w->state = WaitFuture::State::Consumed;
    const std::vector<HeapId> pending = std::exchange(w->pending, {});
    const std::optional<HeapId> timer = std::exchange(w->timer, std::nullopt);
    std::vector<Value> inputs = std::exchange(w->inputs, {});
    const std::vector<HeapId> done = std::exchange(w->done, {});
    std::optional<Awaiter> own_awaiter = std::exchange(w->awaiter, std::nullopt);
    // Unregistered from the inputs still running, and from its timer.
    std::vector<HeapId> registered = pending;
    if (timer) registered.push_back(*timer);
    for (HeapId p : registered) {
        HeapView view = heap.view(p);
        if (ExternalFuture* f = view.data_if<ExternalFuture>()) {
            if (f->awaiter && is_slot_of(*f->awaiter, wait)) {
                f->awaiter.reset();
                heap.dec_ref(wait);
            }
        } else if (Task* t = view.data_if<Task>()) {
            const auto before = t->awaiters.size();
            std::erase_if(t->awaiters, [&](const Awaiter& a) { return is_slot_of(a, wait); });
            for (size_t i = t->awaiters.size(); i < before; ++i) heap.dec_ref(wait);
        }
    }
    if (timer) discard_external_future(vm, *timer);
    auto result = build_wait_result(vm, inputs, done);
    for (Value v : inputs) vm.release(v);
    if (!result) {
        if (own_awaiter) release_awaiter(*own_awaiter, heap);
        return std::unexpected(std::move(result.error()));
    }
    return std::optional<FinishedWait>(FinishedWait{own_awaiter, *result});
}

WaitNotice notify_wait_slot(VM& vm, HeapId wait, HeapId source, bool succeeded) {
    WaitFuture* w = vm.heap.view(wait).data_if<WaitFuture>();
    if (!w || w->state != WaitFuture::State::Pending) return std::nullopt;
    if (w->timer && *w->timer == source) {
        w->timed_out = true;
    } else {
        auto it = std::find(w->pending.begin(), w->pending.end(), source);
        if (it == w->pending.end()) return std::nullopt;
        w->pending.erase(it);
        w->done.push_back(source);
        if (!succeeded) w->failed_any = true;
    }
    // A wait still giving turns away tests its rule when its await is retried.
    if (!w->awaiter) return std::nullopt;
    if (!complete(*w)) return std::nullopt;
    auto finished_wait = finish_wait(vm, wait);
    if (!finished_wait) return std::unexpected(std::move(finished_wait.error()));
    if (!*finished_wait || !(*finished_wait)->awaiter) {
        if (*finished_wait) vm.release((*finished_wait)->result);
        return std::nullopt;
    }
    return std::optional<std::pair<Awaiter, Value>>({*(*finished_wait)->awaiter, (*finished_wait)->result});
}

Value install_wait_timer(Heap& heap, Value wait, Value timer) {
    if (!wait.is_ref()) platform::panic("wait timer effect does not own a WaitFuture");
    WaitFuture* w = heap.view(wait).data_if<WaitFuture>();
    if (!w) platform::panic("wait timer effect does not point to a WaitFuture");
    if (w->state != WaitFuture::State::Unawaited)
        platform::panic("internal error: entered unreachable code: wait() returns only after its timer is installed");
    if (!timer.is_ref()) platform::panic("wait timer is not a heap reference");
    ExternalFuture* t = heap.view(timer).data_if<ExternalFuture>();
    if (!t) platform::panic("wait timer is not an ExternalFuture");
    if (w->timer) heap.dec_ref(*std::exchange(w->timer, std::nullopt));
    w->timer = timer.heap_id();
    if (t->state == ExternalFuture::State::Pending && !t->awaiter) {
        heap.inc_ref(wait.heap_id());
        t->awaiter = awaiter::WaitSlot{wait.heap_id(), timer.heap_id()};
    }
    return wait;
}

bool is_wait_timer(VM& vm, CallId call) {
    if (!vm.scheduler) return false;
    const std::optional<HeapId> future = vm.scheduler->find_external(call);
    if (!future) return false;
    const ExternalFuture* f = vm.heap.view(*future).data_if<ExternalFuture>();
    if (!f || f->state != ExternalFuture::State::Pending || !f->awaiter) return false;
    const auto* slot = std::get_if<awaiter::WaitSlot>(&*f->awaiter);
    if (!slot) return false;
    const WaitFuture* w = vm.heap.view(slot->wait).data_if<WaitFuture>();
    return w && w->timer == *future;
}

std::expected<void, RunError> create_task_for_wait(VM& vm, HeapId wait, HeapId task) {
    if (!vm.heap.view(wait).data_if<WaitFuture>()) platform::panic("create_task's wait future disappeared");
    vm.heap.inc_ref(task);
    WaitBegin begun = begin_wait(vm, wait, awaiter::UserTask{task});
    if (!begun) {
        if (!begun.error().is_catchable()) return std::unexpected(std::move(begun.error()));
        set_task_outcome(vm.heap, task, std::unexpected(std::move(begun.error())));
        return {};
    }
    if (*begun) set_task_outcome(vm.heap, task, **begun);
    return {};
}

}  // namespace orvik
