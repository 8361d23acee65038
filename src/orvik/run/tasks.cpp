#include "orvik/run/tasks.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/name_context.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/run/resume.h"
#include "orvik/run/saved_frame.h"
#include "orvik/types/async.h"
#include "orvik/types/list.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

Scheduler& scheduler_of(VM& vm) {
    if (!vm.scheduler) platform::panic("exec_get_awaitable called without a current task");
    return *vm.scheduler;
}

RunError reused_coroutine() { return runtime_error("cannot reuse already awaited coroutine"); }

NameContext* globals_context(Heap& heap, std::optional<HeapId> globals) {
    if (!globals) return nullptr;
    heap.inc_ref(*globals);
    NameContext::Scopes scopes;
    scopes.globals = globals;
    return new NameContext{scopes};
}

uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The memory check before a failed task's error is handed to its `waiters` waiters: one copy
// of the error for each but the last (`RunError::copy_size` each), and 136 bytes for every slot
// of the delivery's work list once it holds them all (`capacity` slots now).
std::optional<RunError> waiter_copies_violation(Heap& heap, const RunError& error, uint64_t waiters, uint64_t capacity) {
    if (waiters == 0) return std::nullopt;
    const uint64_t copies = saturating_mul(error.copy_size(), waiters - 1);
    const uint64_t slots = saturating_mul(136, saturating_add(waiters, capacity));
    if (auto memory = heap.tracker().check_memory(saturating_add(copies, slots))) return resource_error_into_exception(*memory);
    return std::nullopt;
}

// The memory or time limit the run has passed, as its exception.
std::optional<RunError> limit_violation(Heap& heap) {
    ResourceTracker& tracker = heap.tracker();
    if (auto memory = tracker.check_memory()) return resource_error_into_exception(*memory);
    if (auto time = tracker.check_time()) return resource_error_into_exception(*time);
    return std::nullopt;
}

// The machine without a task: no frames but the idle placeholder, empty stacks.
void make_idle(VM& vm) {
    vm.reset_to_module();
    vm.depth = 0;
}

// A task whose frames run inside a native call (a key function, a dunder called by a builtin)
// cannot leave the machine: the native caller waits on the native stack. Switching to another
// task there is what a synchronous context cannot do, and the program sees it as the error a
// nested run gives for futures it would have to wait on. Nothing of the scheduler has changed
// when this error is raised, so the program may catch it and go on.
std::optional<RunError> cannot_leave_native_call(const VM& vm) {
    bool inside_native = vm.frame.returns_to_native;
    for (const CallFrame& f : vm.frames) inside_native = inside_native || f.returns_to_native;
    if (!inside_native) return std::nullopt;
    return RunError::exc(ExcType::NotImplementedError, "cannot resolve async futures in this synchronous context");
}

// Moves the current task's live state into its record; the machine is left idle.
std::expected<void, RunError> park_current(VM& vm) {
    Scheduler& s = *vm.scheduler;
    if (!s.current_task || vm.frame.idle) return {};
    if (std::optional<RunError> error = cannot_leave_native_call(vm)) return std::unexpected(std::move(*error));
    TaskRecord& record = s.get_task_mut(*s.current_task);
    record.frames.reserve(vm.frames.size() + 1);
    for (const CallFrame& f : vm.frames) record.frames.push_back(*SavedFrame::from_live(f));
    record.frames.push_back(*SavedFrame::from_live(vm.frame));
    record.stack.assign(vm.stack.data(), vm.stack.data() + vm.stack.size());
    vm.stack.set_size(0);
    record.exception_stack = std::move(vm.exception_stack);
    vm.exception_stack.clear();
    record.instruction_ip = vm.instruction_ip;
    vm.frames.clear();
    vm.frame = CallFrame{};
    vm.frame.code = vm.module_code;
    vm.frame.idle = true;
    vm.depth = 0;
    return {};
}

// Gives a task an awaited value: onto the machine's stack when it is the live task, else onto
// its saved stack.
void give_value(VM& vm, TaskId task, Value value) {
    Scheduler& s = *vm.scheduler;
    if (s.current_task == task && !vm.frame.idle) {
        vm.push(value);
        return;
    }
    s.get_task_mut(task).stack.push_back(value);
}

bool is_blocked(const Scheduler& s, TaskId task) {
    const TaskRecord* r = s.find_task(task);
    return r && std::holds_alternative<task_state::Blocked>(r->state);
}

// Makes the current task wait on `object` and hands the machine to the next ready task.
std::expected<AwaitOutcome, RunError> block_current(VM& vm, HeapId object) {
    Scheduler& s = *vm.scheduler;
    if (std::optional<RunError> error = cannot_leave_native_call(vm)) return std::unexpected(std::move(*error));
    TaskRecord& record = s.get_task_mut(*s.current_task);
    if (auto* old = std::get_if<task_state::Blocked>(&record.state)) vm.heap.dec_ref(old->on);
    vm.heap.inc_ref(object);
    record.state = task_state::Blocked{object};
    if (std::optional<TaskId> next = s.ready_queue.pop()) {
        SwitchOutcome sw = switch_to_task(vm, *next);
        if (auto* r = std::get_if<switch_outcome::Resume>(&sw)) return std::unexpected(std::move(r->error));
        if (auto* e = std::get_if<switch_outcome::Error>(&sw)) return std::unexpected(std::move(e->error));
        if (std::holds_alternative<switch_outcome::Run>(sw)) return await_outcome::Continue{};
    }
    return await_outcome::Suspend{s.pending_call_ids()};
}

// A host future awaited for `awaiter`: none while pending (the awaiter now belongs to the
// future), else its value or error (the awaiter's reference released).
std::expected<std::optional<Value>, RunError> await_external_future(Heap& heap, HeapId future, Awaiter awaiter) {
    ExternalFuture& f = heap.view(future).data<ExternalFuture>();
    switch (f.state) {
        case ExternalFuture::State::Pending:
            if (f.awaiter) {
                release_awaiter(awaiter, heap);
                return std::unexpected(runtime_error("cannot reuse already awaited future"));
            }
            f.awaiter = awaiter;
            return std::optional<Value>();
        case ExternalFuture::State::Resolved:
            release_awaiter(awaiter, heap);
            return std::optional<Value>(clone_value(f.result, heap));
        case ExternalFuture::State::Failed:
            release_awaiter(awaiter, heap);
            return std::unexpected(f.error->copy());
    }
    ORVIK_UNREACHABLE("external future state");
}

Value new_list(Heap& heap, std::vector<Value> items) {
    List list;
    list.extend_values(std::move(items));
    return heap.allocate_value(std::move(list));
}

// A gather's item has finished with a value: every result slot it fills gets it; when nothing
// is pending any more the gather completes, and its result goes on to the gather's awaiter.
std::optional<std::pair<Awaiter, Value>> resolve_child(VM& vm, HeapId gather_id, HeapId source, Value value) {
    Heap& heap = vm.heap;
    GatherFuture* g = heap.view(gather_id).data_if<GatherFuture>();
    if (!g) platform::panic("Awaiter::GatherSlot gather id is not a GatherFuture");
    if (g->state == GatherFuture::State::Completed || g->state == GatherFuture::State::Failed) {
        heap.release(value);
        return std::nullopt;
    }
    if (g->state == GatherFuture::State::Pending) platform::panic("resolve_child called on a gather that was never awaited");
    auto it = g->pending_children.find(source);
    if (it == g->pending_children.end()) platform::panic("resolve_child: child not registered with this gather");
    const std::vector<uint32_t> slots = std::move(it->second);
    g->pending_children.erase(it);
    for (size_t i = 0; i < slots.size(); ++i) {
        Value& slot = g->results[slots[i]];
        if (slot.is_present()) heap.release(slot);
        slot = i + 1 == slots.size() ? value : clone_value(value, heap);
    }
    if (slots.empty()) heap.release(value);
    if (!g->pending_children.empty()) return std::nullopt;
    std::vector<Value> results = std::move(g->results);
    g->results.clear();
    for (const Value& r : results)
        if (!r.is_present()) platform::panic("all results filled when gather is complete");
    std::optional<Awaiter> next = std::exchange(g->awaiter, std::nullopt);
    const Value list = new_list(heap, std::move(results));
    g = &heap.view(gather_id).data<GatherFuture>();
    g->state = GatherFuture::State::Completed;
    g->result = list;
    if (!next) return std::nullopt;
    return std::pair<Awaiter, Value>{*next, clone_value(list, heap)};
}

}  // namespace

// ---- deliveries ------------------------------------------------------------------------------

DeliveryResult record_task_success(VM& vm, Awaiter first, Value first_value) {
    Scheduler& s = *vm.scheduler;
    Heap& heap = vm.heap;
    std::optional<TaskId> woken;
    std::vector<std::pair<Awaiter, Value>> work;
    work.emplace_back(first, first_value);
    while (!work.empty()) {
        auto [a, v] = work.back();
        work.pop_back();
        for (;;) {
            if (auto* t = std::get_if<awaiter::Task>(&a)) {
                if (is_blocked(s, t->task)) {
                    give_value(vm, t->task, v);
                    s.wake(t->task, std::nullopt, heap);
                    if (!woken) woken = t->task;
                } else {
                    heap.release(v);
                }
                break;
            }
            if (auto* u = std::get_if<awaiter::UserTask>(&a)) {
                Task* o = heap.view(u->task).data_if<Task>();
                if (!o) platform::panic("record_task_success: handle is not a Task");
                if (o->state == Task::State::Pending) {
                    o->state = Task::State::Completed;
                    o->result = clone_value(v, heap);
                    std::vector<Awaiter> awaiters = std::exchange(o->awaiters, {});
                    if (awaiters.empty()) heap.release(v);
                    for (size_t i = 0; i < awaiters.size(); ++i)
                        work.emplace_back(awaiters[i], i + 1 == awaiters.size() ? v : clone_value(v, heap));
                } else {
                    heap.release(v);
                }
                heap.dec_ref(u->task);
                break;
            }
            if (auto* g = std::get_if<awaiter::GatherSlot>(&a)) {
                const HeapId gather = g->gather;
                std::optional<std::pair<Awaiter, Value>> next = resolve_child(vm, gather, g->source, v);
                heap.dec_ref(gather);
                if (!next) break;
                a = next->first;
                v = next->second;
                continue;
            }
            // A wait only counts which input finished.
            const auto slot = std::get<awaiter::WaitSlot>(a);
            heap.release(v);
            WaitNotice notice = notify_wait_slot(vm, slot.wait, slot.source, true);
            heap.dec_ref(slot.wait);
            if (!notice) return std::unexpected(std::move(notice.error()));
            if (!*notice) break;
            a = (*notice)->first;
            v = (*notice)->second;
        }
    }
    return woken;
}

DeliveryResult record_task_failure(VM& vm, Awaiter first, RunError first_error) {
    Scheduler& s = *vm.scheduler;
    Heap& heap = vm.heap;
    std::optional<TaskId> woken;
    std::vector<std::pair<Awaiter, RunError>> work;
    work.emplace_back(first, std::move(first_error));
    while (!work.empty()) {
        Awaiter a = work.back().first;
        RunError e = std::move(work.back().second);
        work.pop_back();
        bool dropped = false;
        while (auto* g = std::get_if<awaiter::GatherSlot>(&a)) {
            const HeapId gather_id = g->gather;
            GatherFuture* gather = heap.view(gather_id).data_if<GatherFuture>();
            if (!gather) platform::panic("Awaiter::GatherSlot gather id is not a GatherFuture");
            if (gather->state != GatherFuture::State::Awaited) {
                heap.dec_ref(gather_id);
                dropped = true;
                break;
            }
            std::optional<Awaiter> next = std::exchange(gather->awaiter, std::nullopt);
            std::vector<Value> results = std::exchange(gather->results, {});
            gather->pending_children.clear();
            gather->state = GatherFuture::State::Failed;
            gather->error = e.copy();
            for (Value r : results)
                if (r.is_present()) heap.release(r);
            heap.dec_ref(gather_id);
            if (!next) {
                dropped = true;
                break;
            }
            a = *next;
        }
        if (dropped) continue;
        if (auto* t = std::get_if<awaiter::Task>(&a)) {
            if (is_blocked(s, t->task)) {
                s.wake(t->task, std::move(e), heap);
                if (!woken) woken = t->task;
            }
            continue;
        }
        if (auto* u = std::get_if<awaiter::UserTask>(&a)) {
            Task* o = heap.view(u->task).data_if<Task>();
            if (!o) platform::panic("record_task_failure: handle is not a Task");
            if (o->state == Task::State::Pending) {
                std::vector<Awaiter> awaiters = std::exchange(o->awaiters, {});
                o->state = Task::State::Failed;
                o->error = e.copy();
                if (std::optional<RunError> memory = waiter_copies_violation(heap, e, awaiters.size(), work.capacity())) {
                    for (const Awaiter& w : awaiters) release_awaiter(w, heap);
                    for (auto& [pending, error] : work) release_awaiter(pending, heap);
                    heap.dec_ref(u->task);
                    return std::unexpected(std::move(*memory));
                }
                for (size_t i = 0; i < awaiters.size(); ++i)
                    work.emplace_back(awaiters[i], i + 1 == awaiters.size() ? std::move(e) : e.copy());
            }
            heap.dec_ref(u->task);
            continue;
        }
        // A wait only counts which input finished; its own result is a success.
        const auto slot = std::get<awaiter::WaitSlot>(a);
        WaitNotice notice = notify_wait_slot(vm, slot.wait, slot.source, false);
        heap.dec_ref(slot.wait);
        if (!notice) return std::unexpected(std::move(notice.error()));
        if (*notice) {
            DeliveryResult delivered = record_task_success(vm, (*notice)->first, (*notice)->second);
            if (!delivered) return delivered;
            if (!woken) woken = *delivered;
        }
    }
    return woken;
}

// ---- task switching --------------------------------------------------------------------------

std::expected<void, RunError> load_task_context(VM& vm, TaskId task) {
    Scheduler& s = *vm.scheduler;
    Heap& heap = vm.heap;
    TaskRecord& record = s.get_task_mut(task);
    std::vector<SavedFrame> frames = std::move(record.frames);
    record.frames.clear();
    std::vector<Value> stack = std::move(record.stack);
    record.stack.clear();
    std::vector<HandledException> exceptions = std::move(record.exception_stack);
    record.exception_stack.clear();
    if (!frames.empty()) {
        for (Value v : stack) vm.stack.push(v);
        for (HandledException& h : vm.exception_stack) heap.release(h.exception);
        vm.exception_stack = std::move(exceptions);
        vm.instruction_ip = static_cast<uint32_t>(record.instruction_ip);
        RestoredFrames restored = restore_frames(std::move(frames), vm.interns, *vm.module_code);
        release_name_context(vm.frame.name_context, heap);
        vm.frame = restored.frame;
        vm.frames = std::move(restored.callers);
        vm.depth = restored.depth;
        vm.reserve_frame_room();
        return {};
    }
    if (!record.coroutine_id) platform::panic("task has no frames and no coroutine_id");
    Coroutine* c = heap.view(*record.coroutine_id).data_if<Coroutine>();
    if (!c) platform::panic("task coroutine_id doesn't point to a Coroutine");
    if (c->state != Coroutine::State::New) return std::unexpected(reused_coroutine());
    if (c->namespace_.size() > UINT16_MAX) platform::panic("coroutine namespace size exceeds u16");
    const size_t base = vm.stack.size();
    if (base > UINT32_MAX || vm.exception_stack.size() > UINT32_MAX) platform::panic("VM stack index exceeds u32");
    for (Value v : c->namespace_) vm.stack.push(clone_value(v, heap));
    c->state = Coroutine::State::Running;
    const FunctionRecord& fn = vm.function_record(c->function);
    CallFrame f;
    f.function_id = c->function;
    f.code = fn.code.get();
    f.stack_base = static_cast<uint32_t>(base);
    f.exception_stack_base = static_cast<uint32_t>(vm.exception_stack.size());
    f.locals_count = static_cast<uint16_t>(c->namespace_.size());
    f.frozen = vm.is_frozen(c->function);
    f.name_context = globals_context(heap, c->globals);
    release_name_context(vm.frame.name_context, heap);
    vm.frame = f;
    vm.frames.clear();
    vm.depth = 0;
    vm.instruction_ip = 0;
    vm.reserve_frame_room();
    return {};
}

SwitchOutcome switch_to_task(VM& vm, TaskId target) {
    Scheduler& s = *vm.scheduler;
    for (;;) {
        TaskRecord& record = s.get_task_mut(target);
        auto* ready = std::get_if<task_state::Ready>(&record.state);
        if (!ready) platform::panic("cannot resume a blocked task");
        // The running task is parked first: when it cannot be, the target keeps its pending error.
        if (s.current_task != target) {
            if (auto parked = park_current(vm); !parked) return switch_outcome::Error{std::move(parked.error())};
        }
        std::optional<RunError> pending = std::exchange(ready->pending_error, std::nullopt);
        auto deliver = [&]() -> SwitchOutcome {
            if (pending) return switch_outcome::Resume{std::move(*pending)};
            return switch_outcome::Run{};
        };
        if (s.current_task == target) return deliver();
        s.current_task = target;
        auto loaded = load_task_context(vm, target);
        if (loaded) return deliver();
        if (std::optional<RunError> limit = limit_violation(vm.heap)) return switch_outcome::Error{std::move(*limit)};
        DeliveryResult failed = handle_task_failure(vm, std::move(loaded.error()));
        if (!failed) return switch_outcome::Error{std::move(failed.error())};
        if (*failed) {
            s.ready_queue.remove(**failed);
            target = **failed;
            continue;
        }
        std::optional<TaskId> next = s.ready_queue.pop();
        if (!next) return switch_outcome::Idle{};
        target = *next;
    }
}

DeliveryResult handle_task_failure(VM& vm, RunError error) {
    Scheduler& s = *vm.scheduler;
    if (!s.current_task) platform::panic("handle_task_failure called without current task");
    TaskRecord& record = s.get_task_mut(*s.current_task);
    std::optional<Awaiter> awaiter = std::exchange(record.awaiter, std::nullopt);
    std::optional<HeapId> handle = std::exchange(record.python_handle, std::nullopt);
    make_idle(vm);
    s.remove_task(*s.current_task, vm.heap);
    if (handle) {
        if (awaiter) release_awaiter(*awaiter, vm.heap);
        return record_task_failure(vm, awaiter::UserTask{*handle}, std::move(error));
    }
    if (!awaiter) return std::optional<TaskId>();
    return record_task_failure(vm, *awaiter, std::move(error));
}

// ---- futures ---------------------------------------------------------------------------------

std::expected<void, RunError> resolve_future(VM& vm, CallId call, Value value) {
    Scheduler& s = *vm.scheduler;
    Heap& heap = vm.heap;
    std::optional<HeapId> id = s.take_external(call);
    if (!id) {
        heap.release(value);
        return {};
    }
    ExternalFuture* f = heap.view(*id).data_if<ExternalFuture>();
    if (!f) platform::panic("pending_externals entry doesn't point to an ExternalFuture");
    if (f->sleep_result.is_present()) {
        heap.release(value);
        value = std::exchange(f->sleep_result, Value::absent());
    }
    if (f->state != ExternalFuture::State::Pending) platform::panic("resolve_future: future was already resolved");
    std::optional<Awaiter> awaiter = std::exchange(f->awaiter, std::nullopt);
    f->state = ExternalFuture::State::Resolved;
    f->result = value;
    DeliveryResult delivered = std::optional<TaskId>();
    if (awaiter) delivered = record_task_success(vm, *awaiter, clone_value(value, heap));
    heap.dec_ref(*id);
    if (!delivered) return std::unexpected(std::move(delivered.error()));
    return {};
}

std::expected<void, RunError> fail_future(VM& vm, CallId call, RunError error) {
    Scheduler& s = *vm.scheduler;
    Heap& heap = vm.heap;
    std::optional<HeapId> id = s.take_external(call);
    if (!id) return {};
    ExternalFuture* f = heap.view(*id).data_if<ExternalFuture>();
    if (!f) platform::panic("pending_externals entry doesn't point to an ExternalFuture");
    if (f->sleep_result.is_present()) heap.release(std::exchange(f->sleep_result, Value::absent()));
    if (f->state != ExternalFuture::State::Pending) platform::panic("fail_future: future was already resolved");
    std::optional<Awaiter> awaiter = std::exchange(f->awaiter, std::nullopt);
    f->state = ExternalFuture::State::Failed;
    f->error = error.copy();
    DeliveryResult delivered = std::optional<TaskId>();
    if (awaiter) delivered = record_task_failure(vm, *awaiter, std::move(error));
    heap.dec_ref(*id);
    if (!delivered) return std::unexpected(std::move(delivered.error()));
    return {};
}

Value new_pending_external_future(VM& vm, CallId call, std::optional<Value> sleep_result) {
    ExternalFuture future;
    future.call_id = call;
    if (sleep_result) {
        future.sleep_result = *sleep_result;
        future.is_sleep = true;
    }
    const Value value = vm.heap.allocate_value(std::move(future));
    vm.heap.inc_ref(value.heap_id());
    scheduler_of(vm).add_external(call, value.heap_id());
    return value;
}

Value new_resolved_external_future(VM& vm, Value value, bool is_sleep) {
    ExternalFuture future;
    future.call_id = vm.next_call_id++;
    future.is_sleep = is_sleep;
    future.state = ExternalFuture::State::Resolved;
    future.result = value;
    return vm.heap.allocate_value(std::move(future));
}

// ---- gathers ---------------------------------------------------------------------------------

namespace {

struct CommitFrame {
    std::optional<uint32_t> parent_slot;
    std::vector<Value> results;
    Awaiter awaiter;
    std::map<HeapId, std::vector<uint32_t>> pending_children;
    HeapId gather;
    uint32_t cursor = 0;
};

// What registering a gather with one item gives.
namespace registered {
struct Pending {};
struct Nested {
    HeapId gather;
};
}  // namespace registered
using Registration = std::variant<registered::Pending, Value, RunError, registered::Nested>;

Registration register_item(VM& vm, Value item, HeapId gather) {
    Heap& heap = vm.heap;
    Scheduler& s = *vm.scheduler;
    const HeapId id = item.heap_id();
    HeapView view = heap.view(id);
    auto slot = [&] {
        heap.inc_ref(gather);
        return Awaiter(awaiter::GatherSlot{gather, id});
    };
    switch (view.kind()) {
        case HeapKind::Coroutine: {
            if (view.data<Coroutine>().state != Coroutine::State::New) return reused_coroutine();
            if (!s.spawn_task(id, gather, false, heap)) return reused_coroutine();
            return registered::Pending{};
        }
        case HeapKind::ExternalFuture: {
            auto r = await_external_future(heap, id, slot());
            if (!r) return std::move(r.error());
            if (!*r) return registered::Pending{};
            return **r;
        }
        case HeapKind::Task: {
            Task& t = view.data<Task>();
            if (t.state == Task::State::Completed) return clone_value(t.result, heap);
            if (t.state == Task::State::Failed) return t.error->copy();
            t.awaiters.push_back(slot());
            return registered::Pending{};
        }
        case HeapKind::GatherFuture: {
            GatherFuture& g = view.data<GatherFuture>();
            switch (g.state) {
                case GatherFuture::State::Pending: return registered::Nested{id};
                case GatherFuture::State::Awaited:
                    return runtime_error("cannot reuse gather that is currently being awaited");
                case GatherFuture::State::Completed: return clone_value(g.result, heap);
                case GatherFuture::State::Failed: return g.error->copy();
            }
            ORVIK_UNREACHABLE("gather state");
        }
        case HeapKind::WaitFuture: {
            WaitBegin begun = begin_wait(vm, id, slot());
            if (!begun) return std::move(begun.error());
            if (!*begun) return registered::Pending{};
            return **begun;
        }
        default:
            platform::panic("gather item is not a Coroutine, ExternalFuture, GatherFuture, WaitFuture, or Task");
    }
}

CommitFrame commit_frame(Heap& heap, HeapId gather, Awaiter awaiter, std::optional<uint32_t> parent_slot) {
    CommitFrame f{parent_slot, {}, awaiter, {}, gather, 0};
    f.results.assign(heap.view(gather).data<GatherFuture>().items.size(), Value::absent());
    return f;
}

void release_commit_frame(CommitFrame& f, Heap& heap) {
    for (Value r : f.results)
        if (r.is_present()) heap.release(r);
    f.results.clear();
    release_awaiter(f.awaiter, heap);
}

}  // namespace

GatherStart commit_gather(VM& vm, HeapId root, Awaiter awaiter) {
    Heap& heap = vm.heap;
    std::vector<CommitFrame> stack;
    stack.push_back(commit_frame(heap, root, awaiter, std::nullopt));
    uint64_t steps = 0;
    std::optional<RunError> failure;
    for (;;) {
        ++steps;
        CommitFrame& top = stack.back();
        GatherFuture* g = heap.view(top.gather).data_if<GatherFuture>();
        if (!g) platform::panic("gather commit frame id is not a GatherFuture");
        bool finish = false;
        for (;;) {
            if (top.cursor >= g->items.size()) {
                finish = true;
                break;
            }
            const Value item = g->items[top.cursor];
            if (auto it = top.pending_children.find(item.heap_id()); it != top.pending_children.end()) {
                it->second.push_back(top.cursor++);
                continue;
            }
            break;
        }
        if (!finish) {
            const uint32_t at = top.cursor;
            Registration r = register_item(vm, g->items[at], top.gather);
            if (std::holds_alternative<registered::Pending>(r)) {
                top.pending_children[g->items[at].heap_id()] = {at};
                ++top.cursor;
            } else if (Value* v = std::get_if<Value>(&r)) {
                top.results[at] = *v;
                ++top.cursor;
            } else if (auto* nested = std::get_if<registered::Nested>(&r)) {
                heap.inc_ref(top.gather);
                const HeapId parent = top.gather;
                stack.push_back(commit_frame(heap, nested->gather, awaiter::GatherSlot{parent, nested->gather}, at));
            } else {
                failure = std::move(std::get<RunError>(r));
            }
        } else {
            CommitFrame f = std::move(stack.back());
            stack.pop_back();
            GatherFuture& done = heap.view(f.gather).data<GatherFuture>();
            std::optional<Value> list;
            if (!f.pending_children.empty()) {
                done.state = GatherFuture::State::Awaited;
                done.results = std::move(f.results);
                done.awaiter = f.awaiter;
                done.pending_children = std::move(f.pending_children);
            } else {
                for (const Value& r : f.results)
                    if (!r.is_present()) platform::panic("all results filled for synchronous gather completion");
                const Value made = new_list(heap, std::move(f.results));
                GatherFuture& completed = heap.view(f.gather).data<GatherFuture>();
                completed.state = GatherFuture::State::Completed;
                completed.result = made;
                release_awaiter(f.awaiter, heap);
                list = clone_value(made, heap);
            }
            if (stack.empty()) return list;
            if (!f.parent_slot) platform::panic("only the root commit frame has no parent slot");
            CommitFrame& parent = stack.back();
            if (list)
                parent.results[*f.parent_slot] = *list;
            else
                parent.pending_children[f.gather] = {*f.parent_slot};
            parent.cursor = *f.parent_slot + 1;
        }
        if (!failure && (steps & 63) == 63) failure = limit_violation(heap);
        if (failure) {
            while (!stack.empty()) {
                CommitFrame f = std::move(stack.back());
                stack.pop_back();
                GatherFuture& failed = heap.view(f.gather).data<GatherFuture>();
                failed.state = GatherFuture::State::Failed;
                failed.error = failure->copy();
                release_commit_frame(f, heap);
            }
            return std::unexpected(std::move(*failure));
        }
    }
}

// ---- await -----------------------------------------------------------------------------------

std::expected<AwaitOutcome, RunError> yield_to_ready_task(VM& vm) {
    Scheduler& s = *vm.scheduler;
    std::optional<TaskId> next = s.ready_queue.pop();
    if (!next) return await_outcome::Continue{};
    if (s.current_task) s.ready_queue.push(*s.current_task);
    SwitchOutcome sw = switch_to_task(vm, *next);
    if (auto* r = std::get_if<switch_outcome::Resume>(&sw)) return std::unexpected(std::move(r->error));
    if (auto* e = std::get_if<switch_outcome::Error>(&sw)) return std::unexpected(std::move(e->error));
    if (std::holds_alternative<switch_outcome::Run>(sw)) return await_outcome::Continue{};
    return await_outcome::Suspend{s.pending_call_ids()};
}

namespace {

std::expected<AwaitOutcome, RunError> await_value(VM& vm, Value awaitable, bool allow_turns) {
    Scheduler& s = scheduler_of(vm);
    if (!s.current_task) platform::panic("exec_get_awaitable called without a current task");
    const TaskId current = *s.current_task;
    Heap& heap = vm.heap;
    auto not_awaitable = [&] {
        return std::unexpected(RunError::exc(ExcType::TypeError,
                                             fmt::format("'{}' object can't be awaited", value_type_name(vm, awaitable))));
    };
    if (!awaitable.is_ref()) return not_awaitable();
    const HeapId id = awaitable.heap_id();
    HeapView view = heap.view(id);
    switch (view.kind()) {
        case HeapKind::Coroutine: {
            Coroutine& c = view.data<Coroutine>();
            if (c.state != Coroutine::State::New) return std::unexpected(reused_coroutine());
            if (c.namespace_.size() > UINT16_MAX) platform::panic("coroutine namespace size exceeds u16");
            c.state = Coroutine::State::Running;
            for (Value v : c.namespace_) vm.push(clone_value(v, heap));
            const FunctionId function = c.function;
            NameContext* context = globals_context(heap, c.globals);
            if (auto pushed = vm.push_prepared_frame(function, vm.function_record(function), context); !pushed)
                return std::unexpected(std::move(pushed.error()));
            return await_outcome::Continue{};
        }
        case HeapKind::Task: {
            Task& t = view.data<Task>();
            if (t.state == Task::State::Completed) return await_outcome::Push{clone_value(t.result, heap)};
            if (t.state == Task::State::Failed) return std::unexpected(t.error->copy());
            if (t.task_id && *t.task_id == current)
                return std::unexpected(
                    runtime_error(fmt::format("Task cannot await on itself: <Task pending name='{}'>", t.name)));
            if (std::optional<RunError> error = cannot_leave_native_call(vm)) return std::unexpected(std::move(*error));
            t.awaiters.push_back(awaiter::Task{current});
            return block_current(vm, id);
        }
        case HeapKind::GatherFuture: {
            GatherFuture& g = view.data<GatherFuture>();
            switch (g.state) {
                case GatherFuture::State::Pending: {
                    // Checked before the gather starts its tasks and takes this task as its waiter.
                    if (!g.items.empty()) {
                        if (std::optional<RunError> error = cannot_leave_native_call(vm)) return std::unexpected(std::move(*error));
                    }
                    GatherStart started = commit_gather(vm, id, awaiter::Task{current});
                    if (!started) return std::unexpected(std::move(started.error()));
                    if (*started) return await_outcome::Push{**started};
                    return block_current(vm, id);
                }
                case GatherFuture::State::Awaited:
                    return std::unexpected(runtime_error("cannot reuse gather that is currently being awaited"));
                case GatherFuture::State::Completed: return await_outcome::Push{clone_value(g.result, heap)};
                case GatherFuture::State::Failed: return std::unexpected(g.error->copy());
            }
            ORVIK_UNREACHABLE("gather state");
        }
        case HeapKind::ExternalFuture: {
            const bool is_sleep = view.data<ExternalFuture>().is_sleep;
            if (view.data<ExternalFuture>().state == ExternalFuture::State::Pending) {
                if (std::optional<RunError> error = cannot_leave_native_call(vm)) return std::unexpected(std::move(*error));
            }
            auto r = await_external_future(heap, id, awaiter::Task{current});
            if (!r) return std::unexpected(std::move(r.error()));
            if (!*r) return block_current(vm, id);
            if (!is_sleep) return await_outcome::Push{**r};
            vm.push(**r);
            return yield_to_ready_task(vm);
        }
        case HeapKind::WaitFuture: {
            if (std::optional<RunError> error = cannot_leave_native_call(vm)) return std::unexpected(std::move(*error));
            // While other tasks are ready the wait is started and the turn given away, at most
            // twice, so that inputs about to finish count at the real start.
            if (allow_turns && !s.ready_queue.empty()) {
                if (auto started = asyncio_wait_start(vm, id); !started) return std::unexpected(std::move(started.error()));
                WaitFuture& w = heap.view(id).data<WaitFuture>();
                if (w.state != WaitFuture::State::Pending)
                    platform::panic("internal error: entered unreachable code: begin_wait leaves a pending wait future");
                if (w.turns_given < 2) {
                    ++w.turns_given;
                    w.retry_owner = current;
                    vm.push(clone_value(awaitable, heap));
                    vm.frame.ip -= 1;
                    return yield_to_ready_task(vm);
                }
            }
            WaitBegin begun = begin_wait(vm, id, awaiter::Task{current});
            if (!begun) return std::unexpected(std::move(begun.error()));
            if (*begun) return await_outcome::Push{**begun};
            return block_current(vm, id);
        }
        default:
            return not_awaitable();
    }
}

}  // namespace

std::expected<AwaitOutcome, RunError> exec_get_awaitable(VM& vm, bool allow_turns) {
    const Value awaitable = vm.pop();
    auto outcome = await_value(vm, awaitable, allow_turns);
    vm.heap.release(awaitable);
    return outcome;
}

// ---- the dispatch loop's side ----------------------------------------------------------------

namespace {

// A switch made by the loop: go on, raise in the loaded task, end the run, or wait for the host.
LoopStep continue_after_switch(VM& vm, SwitchOutcome sw) {
    if (std::holds_alternative<switch_outcome::Run>(sw)) return LoopStep::Continue;
    if (auto* r = std::get_if<switch_outcome::Resume>(&sw)) {
        vm.loop_error.emplace(std::move(r->error));
        return LoopStep::Error;
    }
    if (auto* e = std::get_if<switch_outcome::Error>(&sw)) {
        vm.loop_exit.emplace(frame_exit::Error{std::move(e->error)});
        return LoopStep::Exit;
    }
    vm.loop_exit.emplace(scheduler_idle_exit(vm));
    return LoopStep::Exit;
}

// After the current task ended: the task its delivery woke first, else the next ready one.
SwitchOutcome next_task(VM& vm, std::optional<TaskId> woken) {
    Scheduler& s = *vm.scheduler;
    if (woken) {
        s.ready_queue.remove(*woken);
        return switch_to_task(vm, *woken);
    }
    if (std::optional<TaskId> next = s.ready_queue.pop()) return switch_to_task(vm, *next);
    return switch_outcome::Idle{};
}

}  // namespace

namespace {

LoopStep await_step(VM& vm, bool allow_turns) {
    auto outcome = exec_get_awaitable(vm, allow_turns);
    if (!outcome) {
        vm.loop_error.emplace(std::move(outcome.error()));
        return LoopStep::Error;
    }
    if (auto* push = std::get_if<await_outcome::Push>(&*outcome)) {
        vm.push(push->value);
        return LoopStep::Continue;
    }
    if (std::holds_alternative<await_outcome::Continue>(*outcome)) return LoopStep::Continue;
    // Nothing can run. With no host future pending nothing ever will: the run ends at once.
    std::vector<CallId> ids = std::move(std::get<await_outcome::Suspend>(*outcome).call_ids);
    if (ids.empty())
        vm.loop_exit.emplace(frame_exit::Error{
            RunError::internal("asyncio scheduler stalled: no task to run and no pending external calls")});
    else
        vm.loop_exit.emplace(frame_exit::ResolveFutures{std::move(ids)});
    return LoopStep::Exit;
}

}  // namespace

LoopStep await_instruction(VM& vm) { return await_step(vm, true); }

LoopStep await_call_value(VM& vm, Value value) {
    if (!vm.scheduler) {
        vm.release(value);
        vm.loop_error.emplace(RunError::internal("awaiting needs the run's scheduler"));
        return LoopStep::Error;
    }
    vm.push(value);
    return await_step(vm, false);
}

bool fails_into_scheduler(const VM& vm) {
    return vm.scheduler && vm.scheduler->current_task && *vm.scheduler->current_task != 0;
}

LoopStep complete_current_task(VM& vm, Value value) {
    Scheduler& s = *vm.scheduler;
    const TaskId current = *s.current_task;
    TaskRecord& record = s.get_task_mut(current);
    std::optional<Awaiter> awaiter = std::exchange(record.awaiter, std::nullopt);
    std::optional<HeapId> handle = std::exchange(record.python_handle, std::nullopt);
    if (record.coroutine_id)
        if (Coroutine* c = vm.heap.view(*record.coroutine_id).data_if<Coroutine>()) c->state = Coroutine::State::Completed;
    make_idle(vm);
    s.remove_task(current, vm.heap);
    DeliveryResult delivered = std::optional<TaskId>();
    if (handle) {
        if (awaiter) release_awaiter(*awaiter, vm.heap);
        delivered = record_task_success(vm, awaiter::UserTask{*handle}, value);
    } else if (awaiter) {
        delivered = record_task_success(vm, *awaiter, value);
    } else {
        vm.heap.release(value);
    }
    if (!delivered) {
        vm.loop_exit.emplace(frame_exit::Error{std::move(delivered.error())});
        return LoopStep::Exit;
    }
    return continue_after_switch(vm, next_task(vm, *delivered));
}

TaskFailureStep fail_current_task(VM& vm, RunError error) {
    DeliveryResult delivered = handle_task_failure(vm, std::move(error));
    if (!delivered) return task_failure::PassUp{std::move(delivered.error())};
    SwitchOutcome sw = next_task(vm, *delivered);
    if (auto* r = std::get_if<switch_outcome::Resume>(&sw)) return task_failure::Raise{std::move(r->error)};
    if (auto* e = std::get_if<switch_outcome::Error>(&sw)) return task_failure::PassUp{std::move(e->error)};
    // Run: the next task is loaded; Idle: the idle frame ends the loop with the futures wait.
    return task_failure::Switched{};
}

FrameExit scheduler_idle_exit(VM& vm) {
    if (vm.scheduler) {
        std::vector<CallId> ids = vm.scheduler->pending_call_ids();
        if (!ids.empty()) return frame_exit::ResolveFutures{std::move(ids)};
    }
    return frame_exit::Error{RunError::internal("asyncio scheduler stalled: no task to run and no pending external calls")};
}

FrameExit run_ready_tasks(VM& vm) {
    Scheduler& s = scheduler_of(vm);
    if (std::optional<TaskId> next = s.ready_queue.pop()) {
        SwitchOutcome sw = switch_to_task(vm, *next);
        if (auto* r = std::get_if<switch_outcome::Resume>(&sw)) {
            if (std::optional<RunError> escaped = handle_error(vm, std::move(r->error), std::nullopt))
                return frame_exit::Error{std::move(*escaped)};
            if (vm.frame.idle) return scheduler_idle_exit(vm);
            return resume_turn(vm);
        }
        if (auto* e = std::get_if<switch_outcome::Error>(&sw)) {
            if (std::optional<RunError> escaped = handle_error(vm, std::move(e->error), std::nullopt))
                return frame_exit::Error{std::move(*escaped)};
            if (vm.frame.idle) return scheduler_idle_exit(vm);
            return resume_turn(vm);
        }
        if (std::holds_alternative<switch_outcome::Run>(sw)) return resume_turn(vm);
    }
    std::vector<CallId> ids = s.pending_call_ids();
    if (!ids.empty()) return frame_exit::ResolveFutures{std::move(ids)};
    return frame_exit::Error{RunError::internal("asyncio scheduler stalled: no ready tasks and no pending external calls")};
}

std::expected<void, RunError> reload_main_task(VM& vm) {
    if (!vm.scheduler || !vm.frame.idle) return {};
    Scheduler& s = *vm.scheduler;
    const TaskRecord* main = s.find_task(0);
    if (!main || main->frames.empty()) return {};
    s.current_task = 0;
    if (auto* blocked = std::get_if<task_state::Blocked>(&s.get_task_mut(0).state)) {
        vm.heap.dec_ref(blocked->on);
        s.get_task_mut(0).state = task_state::Ready{};
    }
    return load_task_context(vm, 0);
}

}  // namespace orvik
