// The async scheduler at work: awaiting the five awaitable kinds, moving tasks in and out of the
// machine, delivering results and errors along chains of tasks, gathers and task objects,
// settling the futures the host resolves, and starting gathers over their items.
//
// The records are the scheduler's (`scheduler.h`) and the heap kinds of `types/async.h`; the
// machine reaches its scheduler through `VM::scheduler` (a machine without one cannot await).
#pragma once

#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/run/scheduler.h"

namespace orvik {

// What an await gives the dispatch loop: a value now; the machine changed (a frame pushed,
// another task loaded); or nothing can run and the host owes these calls (the list may be empty).
namespace await_outcome {
struct Push {
    Value value;
};
struct Continue {};
struct Suspend {
    std::vector<CallId> call_ids;
};
}  // namespace await_outcome
using AwaitOutcome = std::variant<await_outcome::Push, await_outcome::Continue, await_outcome::Suspend>;

// Pops the awaitable and awaits it in the current task. `allow_turns` is set for the Await
// instruction.
std::expected<AwaitOutcome, RunError> exec_get_awaitable(VM& vm, bool allow_turns);
// Lets the ready tasks run before the current one goes on.
std::expected<AwaitOutcome, RunError> yield_to_ready_task(VM& vm);

// The result of a task switch: the loaded task's pending error to raise at its await; loaded
// with nothing to deliver; nothing could be loaded; an error to raise in the run.
namespace switch_outcome {
struct Resume {
    RunError error;
};
struct Run {};
struct Idle {};
struct Error {
    RunError error;
};
}  // namespace switch_outcome
using SwitchOutcome = std::variant<switch_outcome::Resume, switch_outcome::Run, switch_outcome::Idle,
                                   switch_outcome::Error>;

SwitchOutcome switch_to_task(VM& vm, TaskId target);
std::expected<void, RunError> load_task_context(VM& vm, TaskId task);

// A delivery's outcome: the first task it made ready through a task awaiter, or the error that
// stops the run.
using DeliveryResult = std::expected<std::optional<TaskId>, RunError>;
DeliveryResult record_task_success(VM& vm, Awaiter awaiter, Value value);
DeliveryResult record_task_failure(VM& vm, Awaiter awaiter, RunError error);

// Ends the current task with an error and delivers it.
DeliveryResult handle_task_failure(VM& vm, RunError error);

// The host's answer for a pending future (an id that is not pending changes nothing).
std::expected<void, RunError> resolve_future(VM& vm, CallId call, Value value);
std::expected<void, RunError> fail_future(VM& vm, CallId call, RunError error);

// A pending host future listed under `call` (with the sleep's result argument, if any), or one
// resolved at once (which takes a fresh call id).
Value new_pending_external_future(VM& vm, CallId call, std::optional<Value> sleep_result);
Value new_resolved_external_future(VM& vm, Value value, bool is_sleep);

// Starts a gather that was never awaited for `awaiter`: pending (Awaited), the result list, or
// the error that failed it.
using GatherStart = std::expected<std::optional<Value>, RunError>;
GatherStart commit_gather(VM& vm, HeapId gather, Awaiter awaiter);

// Records an outcome known at once on a Task object just made (no awaiter is told).
void set_task_outcome(Heap& heap, HeapId task, std::expected<Value, RunError> outcome);

// ---- asyncio.wait ----
// The first await of a wait object: its arguments checked and its inputs registered (Pending);
// a Pending wait is accepted again only by the task that gave away turns before waiting.
std::expected<void, RunError> asyncio_wait_start(VM& vm, HeapId wait);
// Starts a wait for `awaiter`: pending, or the finished (done, pending) tuple, or the error.
using WaitBegin = std::expected<std::optional<Value>, RunError>;
WaitBegin begin_wait(VM& vm, HeapId wait, Awaiter awaiter);
// A finished wait consumed: its awaiter and its (done, pending) tuple; none when it was not
// Pending.
struct FinishedWait {
    std::optional<Awaiter> awaiter;
    Value result;
};
std::expected<std::optional<FinishedWait>, RunError> finish_wait(VM& vm, HeapId wait);
// Input `source` of a wait has finished: when the wait's rule is now met, its awaiter and result.
using WaitNotice = std::expected<std::optional<std::pair<Awaiter, Value>>, RunError>;
WaitNotice notify_wait_slot(VM& vm, HeapId wait, HeapId source, bool succeeded);
// The timer of a wait (the future of its timeout's sleep, taken over) installed; gives the wait.
Value install_wait_timer(Heap& heap, Value wait, Value timer);
// Whether the future listed under `call` is the timer of a wait that waits on it.
bool is_wait_timer(VM& vm, CallId call);
// A future no one needs any more: out of the pending list, and the caller's reference released.
void discard_external_future(VM& vm, HeapId future);
// asyncio.create_task of a wait object: the wait begins for the new Task object; a catchable
// error of its start fails the task, other errors pass up.
std::expected<void, RunError> create_task_for_wait(VM& vm, HeapId wait, HeapId task);

// The dispatch loop's side: the Await instruction; the return of a task's outermost frame; an
// error that leaves a task's outermost frame; the exit of a machine left with no task to run.
LoopStep await_instruction(VM& vm);
// A call whose value is to be awaited at once (asyncio.run): the value awaited in place.
LoopStep await_call_value(VM& vm, Value value);
LoopStep complete_current_task(VM& vm, Value value);
// Whether the error is the current spawned task's to fail with (the main task's errors end
// the run).
bool fails_into_scheduler(const VM& vm);
namespace task_failure {
struct Switched {};  // the next task (or the idle frame) is loaded
struct Raise {
    RunError error;  // raise it in the task now loaded
};
struct PassUp {
    RunError error;  // ends the run
};
}  // namespace task_failure
using TaskFailureStep = std::variant<task_failure::Switched, task_failure::Raise, task_failure::PassUp>;
TaskFailureStep fail_current_task(VM& vm, RunError error);
FrameExit scheduler_idle_exit(VM& vm);

// After the host's futures answers have been applied: the next task runs, or the run waits for
// the host again, or it can never go on ("asyncio scheduler stalled: no ready tasks and no
// pending external calls").
FrameExit run_ready_tasks(VM& vm);

// The main task is loaded again when the machine holds no task's frames (every task parked).
std::expected<void, RunError> reload_main_task(VM& vm);

}  // namespace orvik
