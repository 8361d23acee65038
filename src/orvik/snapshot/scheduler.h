// The snapshot form of the async scheduler: its tasks with their saved contexts, the ready
// queue, the counters that number new tasks and host calls, and its two indexes.
//
//   Scheduler {"tasks": {TaskId: Task}, "ready_queue": [TaskId], "current_task": TaskId or null,
//              "next_task_id", "next_task_name" (2 when missing), "next_call_id",
//              "pending_externals": {CallId: heap id}, "coroutine_to_task": {heap id: TaskId}}
//   Task {"id", "frames": [frame, long keys], "stack": [Value], "exception_stack": [entry],
//         "instruction_ip", "coroutine_id": id or null, "awaiter": Awaiter or null,
//         "python_handle": id or null, "state": {"Ready": {"Ok": []} | {"Err": RunError}} | {"Blocked": id}}
//   Awaiter {"Task": TaskId} | {"GatherSlot": {"gather", "source"}} | {"WaitSlot": {"wait", "source"}}
//           | {"UserTask": {"task"}}
//
// A ready queue naming a task twice keeps its later place. The reader holds the record to what
// the scheduler relies on: every id it names is a task (the ready queue, the current task, the
// coroutine index, each task's own id), no task id is given twice, and the counters lie above
// every task id and pending call id in use (a counter at its maximum is refused: the next id
// would wrap onto task 0).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/snapshot/frames.h"

namespace orvik::snapshot {

struct AwaiterForm {
    enum class Kind : uint8_t { Task, GatherSlot, WaitSlot, UserTask };
    Kind kind = Kind::Task;
    uint64_t target = 0;  // the task id, or the heap id of the gather, wait or task object
    uint64_t source = 0;  // GatherSlot, WaitSlot: which input
    friend bool operator==(const AwaiterForm&, const AwaiterForm&) = default;
};
void write_awaiter(cbor::Encoder& out, const AwaiterForm& a);
cbor::DecodeResult<AwaiterForm> read_awaiter(cbor::Decoder& in);

struct TaskStateForm {
    enum class Kind : uint8_t { Ready, Blocked };
    Kind kind = Kind::Ready;
    std::unique_ptr<RunError> error;  // Ready: resumed by raising it
    uint64_t blocked_on = 0;          // Blocked
};

struct SchedulerTaskForm {
    uint32_t id = 0;
    std::vector<DumpedFrameForm> frames;
    std::vector<Value> stack;
    std::vector<CaughtExceptionForm> exception_stack;
    uint64_t instruction_ip = 0;
    std::optional<uint64_t> coroutine_id;
    std::optional<AwaiterForm> awaiter;
    std::optional<uint64_t> python_handle;
    TaskStateForm state;
};

struct SchedulerForm {
    std::map<uint32_t, SchedulerTaskForm> tasks;
    std::vector<uint32_t> ready_queue;  // in running order, each task once
    std::optional<uint32_t> current_task;
    uint32_t next_task_id = 0;
    uint32_t next_task_name = 2;
    uint32_t next_call_id = 0;
    std::map<uint32_t, uint64_t> pending_externals;
    std::map<uint64_t, uint32_t> coroutine_to_task;
};

std::expected<void, std::string> write_scheduler(cbor::Encoder& out, const SchedulerForm& s);
cbor::DecodeResult<SchedulerForm> read_scheduler(SnapshotDecoder& in);

}  // namespace orvik::snapshot
