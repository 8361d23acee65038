#include "orvik/run/scheduler.h"

#include "orvik/types/async.h"
#include "orvik_platform/panic.h"

namespace orvik {

void ReadyQueue::push(TaskId task) {
    const uint64_t seq = next_seq_++;
    members_[task] = seq;
    queue_.emplace_back(task, seq);
}

std::optional<TaskId> ReadyQueue::pop() {
    if (members_.empty()) {
        queue_.clear();
        return std::nullopt;
    }
    while (!queue_.empty()) {
        auto [task, seq] = queue_.front();
        queue_.pop_front();
        auto it = members_.find(task);
        if (it != members_.end() && it->second == seq) {
            members_.erase(it);
            return task;
        }
    }
    return std::nullopt;
}

std::vector<TaskId> ReadyQueue::live_tasks() const {
    std::vector<TaskId> out;
    for (const auto& [task, seq] : queue_) {
        auto it = members_.find(task);
        if (it != members_.end() && it->second == seq) out.push_back(task);
    }
    return out;
}

Scheduler::Scheduler() { tasks_.emplace(0, TaskRecord{}); }

TaskRecord& Scheduler::get_task_mut(TaskId task) {
    auto it = tasks_.find(task);
    if (it == tasks_.end()) platform::panic("Scheduler::get_task_mut: task not found");
    return it->second;
}

const TaskRecord* Scheduler::find_task(TaskId task) const {
    auto it = tasks_.find(task);
    return it == tasks_.end() ? nullptr : &it->second;
}

std::optional<TaskId> Scheduler::spawn_task(HeapId coroutine, HeapId owner, bool user_task,
                                            Heap& heap) {
    if (coroutine_to_task_.contains(coroutine)) return std::nullopt;
    const TaskId id = next_task_id++;
    heap.inc_ref(coroutine);
    heap.inc_ref(owner);
    TaskRecord record;
    record.id = id;
    record.coroutine_id = coroutine;
    if (user_task)
        record.python_handle = owner;
    else
        record.awaiter = awaiter::GatherSlot{owner, coroutine};
    tasks_.emplace(id, std::move(record));
    coroutine_to_task_.emplace(coroutine, id);
    ready_queue.push(id);
    return id;
}

void Scheduler::wake(TaskId task, std::optional<RunError> pending_error, Heap& heap) {
    TaskRecord& record = get_task_mut(task);
    if (auto* blocked = std::get_if<task_state::Blocked>(&record.state)) heap.dec_ref(blocked->on);
    record.state = task_state::Ready{std::move(pending_error)};
    ready_queue.push(task);
}

void Scheduler::remove_task(TaskId task, Heap& heap) {
    std::vector<TaskId> tasks{task};
    while (!tasks.empty()) {
        const TaskId id = tasks.back();
        tasks.pop_back();
        auto it = tasks_.find(id);
        if (it == tasks_.end()) continue;
        TaskRecord record = std::move(it->second);
        tasks_.erase(it);
        if (record.coroutine_id) coroutine_to_task_.erase(*record.coroutine_id);
        if (current_task == id) current_task.reset();
        ready_queue.remove(id);
        if (auto* blocked = std::get_if<task_state::Blocked>(&record.state)) {
            // The unfinished children of a gather the task waits on, through nested gathers.
            std::vector<HeapId> objects{blocked->on};
            while (!objects.empty()) {
                const HeapId object = objects.back();
                objects.pop_back();
                if (!heap.is_live(object)) continue;
                HeapView view = heap.view(object);
                const GatherFuture* gather = view.data_if<GatherFuture>();
                if (!gather || gather->state != GatherFuture::State::Awaited) continue;
                for (const auto& [child, slots] : gather->pending_children) {
                    if (auto t = coroutine_to_task_.find(child); t != coroutine_to_task_.end())
                        tasks.push_back(t->second);
                    else
                        objects.push_back(child);
                }
            }
        }
        release_record(record, heap);
    }
}

void Scheduler::release_record(TaskRecord& record, Heap& heap) {
    for (Value v : record.stack) heap.release(v);
    record.stack.clear();
    for (HandledException& e : record.exception_stack) heap.release(e.exception);
    record.exception_stack.clear();
    for (SavedFrame& f : record.frames) release_saved_frame(f, heap);
    record.frames.clear();
    if (auto* blocked = std::get_if<task_state::Blocked>(&record.state)) heap.dec_ref(blocked->on);
    record.state = task_state::Ready{};
    if (record.coroutine_id) heap.dec_ref(*std::exchange(record.coroutine_id, std::nullopt));
    if (record.python_handle) heap.dec_ref(*std::exchange(record.python_handle, std::nullopt));
    if (record.awaiter) {
        if (auto held = awaiter_held(*record.awaiter)) heap.dec_ref(*held);
        record.awaiter.reset();
    }
}

void release_sleep_continuation(SleepContinuation&& continuation, Heap& heap) {
    heap.release(continuation.result);
    if (continuation.wait) heap.dec_ref(*continuation.wait);
}

void Scheduler::set_sleep_continuation(SleepContinuation continuation, Heap& heap) {
    if (auto old = take_sleep_continuation()) release_sleep_continuation(std::move(*old), heap);
    sleep_continuation_ = continuation;
}

void Scheduler::release_all(Heap& heap) {
    if (auto sleep = take_sleep_continuation()) release_sleep_continuation(std::move(*sleep), heap);
    std::map<CallId, HeapId> pending = std::exchange(pending_externals_, {});
    for (const auto& [call, future] : pending) heap.dec_ref(future);
    std::vector<TaskId> ids;
    for (const auto& [id, record] : tasks_) ids.push_back(id);
    for (TaskId id : ids) remove_task(id, heap);
}

void Scheduler::add_external(CallId call, HeapId future) {
    auto [it, inserted] = pending_externals_.emplace(call, future);
    ORVIK_ASSERT_MSG(inserted, "call id {} already has a pending future", call);
}

std::optional<HeapId> Scheduler::find_external(CallId call) const {
    auto it = pending_externals_.find(call);
    if (it == pending_externals_.end()) return std::nullopt;
    return it->second;
}

std::optional<HeapId> Scheduler::take_external(CallId call) {
    auto it = pending_externals_.find(call);
    if (it == pending_externals_.end()) return std::nullopt;
    const HeapId future = it->second;
    pending_externals_.erase(it);
    return future;
}

std::vector<CallId> Scheduler::pending_call_ids() const {
    std::vector<CallId> out;
    out.reserve(pending_externals_.size());
    for (const auto& [call, future] : pending_externals_) out.push_back(call);
    return out;
}

}  // namespace orvik
