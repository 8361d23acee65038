// Coroutines, tasks and futures of the async scheduler, and who waits on them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

using TaskId = uint32_t;
using CallId = uint32_t;

// Who receives a task's or a future's result. Every HeapId but a slot's `source` holds one
// reference.
namespace awaiter {
struct Task {
    TaskId task;
};
struct GatherSlot {
    HeapId gather;  // held
    HeapId source;
};
struct WaitSlot {
    HeapId wait;  // held
    HeapId source;
};
struct UserTask {
    HeapId task;  // held
};
}  // namespace awaiter
using Awaiter = std::variant<awaiter::Task, awaiter::GatherSlot, awaiter::WaitSlot, awaiter::UserTask>;

// The object an awaiter holds a reference to, if any.
inline std::optional<HeapId> awaiter_held(const Awaiter& a) {
    if (const auto* g = std::get_if<awaiter::GatherSlot>(&a)) return g->gather;
    if (const auto* w = std::get_if<awaiter::WaitSlot>(&a)) return w->wait;
    if (const auto* u = std::get_if<awaiter::UserTask>(&a)) return u->task;
    return std::nullopt;
}

template <class V>
inline void visit_awaiter(V& v, const std::optional<Awaiter>& a) {
    if (a)
        if (auto held = awaiter_held(*a)) v.id(*held);
}

struct Coroutine {
    static constexpr HeapKind kKind = HeapKind::Coroutine;
    enum class State : uint8_t { New, Running, Completed };
    FunctionId function;
    std::vector<Value> namespace_;  // the values of its first frame
    State state = State::New;
    // The globals dict the function was created under (absent: the module's global slots).
    std::optional<HeapId> globals;

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, namespace_);
        visit_id(v, globals);
    }
};

// asyncio.gather: its items in argument order; once awaited, the items still running with the
// result positions each fills, the gather's own awaiter and the results so far; then its result
// list or the first error.
struct GatherFuture {
    static constexpr HeapKind kKind = HeapKind::GatherFuture;
    enum class State : uint8_t { Pending, Awaited, Completed, Failed };
    std::vector<Value> items;
    State state = State::Pending;
    std::map<HeapId, std::vector<uint32_t>> pending_children;  // Awaited; the items hold them
    std::optional<Awaiter> awaiter;                            // Awaited
    std::vector<Value> results;                                // Awaited: absent until filled
    Value result = Value::absent();                            // Completed: the list
    std::optional<RunError> error;                             // Failed

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, items);
        visit_awaiter(v, awaiter);
        for (Value& r : results)
            if (r.is_present()) visit_value(v, r);
        if (result.is_present()) visit_value(v, result);
    }
};

// A result only the host can supply; listed in the scheduler under its call id while pending.
struct ExternalFuture {
    static constexpr HeapKind kKind = HeapKind::ExternalFuture;
    enum class State : uint8_t { Pending, Resolved, Failed };
    CallId call_id = 0;
    Value sleep_result = Value::absent();  // asyncio.sleep's result argument
    bool is_sleep = false;
    State state = State::Pending;
    std::optional<Awaiter> awaiter;  // Pending
    Value result = Value::absent();  // Resolved
    std::optional<RunError> error;   // Failed

    template <class V>
    void visit_refs(V& v) {
        if (sleep_result.is_present()) visit_value(v, sleep_result);
        visit_awaiter(v, awaiter);
        if (result.is_present()) visit_value(v, result);
    }
};

// The Python-visible task of asyncio.create_task.
struct Task {
    static constexpr HeapKind kKind = HeapKind::Task;
    enum class State : uint8_t { Pending, Completed, Failed };
    std::optional<TaskId> task_id;
    HeapId coroutine;  // held
    std::string name;
    State state = State::Pending;
    Value result = Value::absent();  // Completed
    std::optional<RunError> error;   // Failed
    std::vector<Awaiter> awaiters;   // in registration order

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, coroutine);
        if (result.is_present()) visit_value(v, result);
        for (const Awaiter& a : awaiters)
            if (auto held = awaiter_held(a)) v.id(*held);
    }
};

// asyncio.wait. Unawaited: its arguments as given (`fs`, `return_when` when passed, the timer
// of a timeout, whether the timeout was over at once). Pending: the distinct inputs in first
// occurrence, those finished so far in finishing order, those still running, whether one
// failed, the task that gives away turns before it really waits, and the wait's own awaiter.
// Consumed: finished and its result taken (or its start failed).
struct WaitFuture {
    static constexpr HeapKind kKind = HeapKind::WaitFuture;
    enum class State : uint8_t { Unawaited, Pending, Consumed };
    enum class ReturnWhen : uint8_t { AllCompleted, FirstCompleted, FirstException };
    State state = State::Unawaited;
    Value fs = Value::absent();           // Unawaited
    Value return_when_arg = Value::absent();  // Unawaited, when passed
    std::optional<HeapId> timer;          // held: the sleep future of the timeout
    bool timed_out = false;
    ReturnWhen return_when = ReturnWhen::AllCompleted;
    std::vector<Value> inputs;            // Pending: held
    std::vector<HeapId> done;             // Pending: among `inputs`
    std::vector<HeapId> pending;          // Pending: among `inputs`
    bool failed_any = false;
    std::optional<TaskId> retry_owner;
    uint8_t turns_given = 0;
    std::optional<Awaiter> awaiter;

    template <class V>
    void visit_refs(V& v) {
        if (fs.is_present()) visit_value(v, fs);
        if (return_when_arg.is_present()) visit_value(v, return_when_arg);
        visit_id(v, timer);
        visit_values(v, inputs);
        visit_awaiter(v, awaiter);
    }
};

}  // namespace orvik
