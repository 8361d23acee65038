// The scheduler's records: the tasks of a run (task 0 is the feed's own code), the FIFO of
// tasks ready to run, and the futures the host still owes. Every HeapId a record holds counts
// one reference, released when the record goes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/run/pending_effect.h"
#include "orvik/run/saved_frame.h"
#include "orvik/types/async.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik {

// A FIFO in which a task's most recent push decides its place: entries whose sequence number is
// no longer the task's are stale and dropped when they reach the front.
class ReadyQueue {
public:
    void push(TaskId task);
    std::optional<TaskId> pop();
    // Cancels every queued entry of the task.
    void remove(TaskId task) { members_.erase(task); }
    bool empty() const { return members_.empty(); }
    bool contains(TaskId task) const { return members_.contains(task); }
    // The live entries in queue order (the snapshot form).
    std::vector<TaskId> live_tasks() const;

private:
    std::deque<std::pair<TaskId, uint64_t>> queue_;
    std::map<TaskId, uint64_t> members_;
    uint64_t next_seq_ = 0;
};

namespace task_state {
struct Ready {
    std::optional<RunError> pending_error;  // raised at the task's await when it next runs
};
struct Blocked {
    HeapId on;  // held
};
}  // namespace task_state
using TaskState = std::variant<task_state::Ready, task_state::Blocked>;

struct TaskRecord {
    TaskId id = 0;
    std::vector<SavedFrame> frames;  // while parked, outermost first
    std::vector<Value> stack;
    std::vector<HandledException> exception_stack;
    uint64_t instruction_ip = 0;
    std::optional<HeapId> coroutine_id;   // held
    std::optional<Awaiter> awaiter;       // its gather, wait or task object held
    std::optional<HeapId> python_handle;  // held
    TaskState state = task_state::Ready{};
};

// What a sleep handed to the host becomes once the host answers: a future that gives the
// sleep's result argument, or, for the timeout of asyncio.wait, that wait's timer.
struct SleepContinuation {
    Value result = Value::none();         // held
    std::optional<HeapId> wait;           // held: the asyncio.wait whose timer the sleep is
};

class Scheduler {
public:
    // Task 0, current and ready; the counters at their starts (next task 1, next automatic
    // name Task-2, next call id 0).
    Scheduler();
    Scheduler(Scheduler&&) noexcept = default;
    Scheduler& operator=(Scheduler&&) noexcept = default;

    // "Scheduler::get_task_mut: task not found" for a task that is not there.
    TaskRecord& get_task_mut(TaskId task);
    const TaskRecord* find_task(TaskId task) const;

    // The task that runs `coroutine` for `owner` (a Python Task object when `user_task`, else
    // the gather that started it); none, changing nothing, when the coroutine has a task.
    std::optional<TaskId> spawn_task(HeapId coroutine, HeapId owner, bool user_task, Heap& heap);
    // Makes the task ready (with the error to raise at its await) and queues it.
    void wake(TaskId task, std::optional<RunError> pending_error, Heap& heap);
    // Removes a finished task with the tasks of its gather's unfinished children (nested
    // gathers followed), releasing everything they hold.
    void remove_task(TaskId task, Heap& heap);
    // Drops every pending future and removes every task.
    void release_all(Heap& heap);

    // A pending host future, listed under its call id (the list takes the reference given).
    void add_external(CallId call, HeapId future);
    // The future listed under `call`, with the reference the list held.
    std::optional<HeapId> take_external(CallId call);
    // The future listed under `call` (the list keeps its reference).
    std::optional<HeapId> find_external(CallId call) const;
    std::vector<CallId> pending_call_ids() const;
    bool has_pending_externals() const { return !pending_externals_.empty(); }

    const std::map<TaskId, TaskRecord>& tasks() const { return tasks_; }
    const std::map<CallId, HeapId>& pending_externals() const { return pending_externals_; }
    const std::map<HeapId, TaskId>& coroutine_index() const { return coroutine_to_task_; }
    // Installs the records of a loaded snapshot in place of the fresh scheduler's (whose task 0
    // holds nothing): each record and listed future holds the reference it was saved with.
    void restore(std::map<TaskId, TaskRecord> tasks, std::map<CallId, HeapId> pending_externals,
                 std::map<HeapId, TaskId> coroutine_to_task) {
        tasks_ = std::move(tasks);
        pending_externals_ = std::move(pending_externals);
        coroutine_to_task_ = std::move(coroutine_to_task);
    }
    ReadyQueue ready_queue;
    std::optional<TaskId> current_task = 0;
    uint32_t next_task_id = 1;
    uint32_t next_task_name = 2;
    uint32_t next_call_id = 0;
    // The session's operating-system policy (its sleep mode decides what asyncio.sleep and the
    // timeout of asyncio.wait ask of the host); none outside a session's run.
    std::shared_ptr<const types::SandboxPolicy> os_policy;
    // The format of a time.strftime() whose reading of "now" the host answers, kept from the
    // call until the answer is made into its text.
    std::string clock_format;
    // The session's legacy_binary_writes: binary files not in an append mode are written only
    // sequentially at their end.
    bool legacy_binary_writes = false;
    // The effect of the operating-system call a native operation is issuing, when the call
    // outcome cannot carry it (issued_effect.h).
    std::optional<PendingEffect> issued_effect;

    // The continuation of the sleep call the run is suspended on (replacing an earlier one
    // releases it).
    void set_sleep_continuation(SleepContinuation continuation, Heap& heap);
    std::optional<SleepContinuation> take_sleep_continuation() { return std::exchange(sleep_continuation_, std::nullopt); }
    bool has_sleep_continuation() const { return sleep_continuation_.has_value(); }
    bool sleep_is_wait_timer() const { return sleep_continuation_ && sleep_continuation_->wait; }

private:
    void release_record(TaskRecord& record, Heap& heap);

    // Ordered maps: the order of listed call ids and of release is the same on every run.
    std::map<TaskId, TaskRecord> tasks_;
    std::map<CallId, HeapId> pending_externals_;
    std::map<HeapId, TaskId> coroutine_to_task_;
    std::optional<SleepContinuation> sleep_continuation_;
};

void release_sleep_continuation(SleepContinuation&& continuation, Heap& heap);

// Releases the reference an awaiter holds, if any.
inline void release_awaiter(const Awaiter& a, Heap& heap) {
    if (auto held = awaiter_held(a)) heap.dec_ref(*held);
}

}  // namespace orvik
