// Coroutines, tasks and futures of the async scheduler.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

struct Coroutine {
    static constexpr HeapKind kKind = HeapKind::Coroutine;
    enum class State : uint8_t { Created, Running, Suspended, Done };
    FunctionId function;
    std::vector<Value> namespace_;  // the values of its frame
    State state = State::Created;
    std::optional<HeapId> awaiting;
    // The globals dict the function was created under (absent: the module's global slots).
    std::optional<HeapId> globals;

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, namespace_);
        visit_id(v, awaiting);
        visit_id(v, globals);
    }
};

// asyncio.gather: its children, the results collected so far, and a waiter or a failure.
struct GatherFuture {
    static constexpr HeapKind kKind = HeapKind::GatherFuture;
    std::vector<HeapId> children;
    std::optional<HeapId> waiter;
    std::vector<Value> results;  // absent until collected
    Value failure = Value::absent();

    template <class V>
    void visit_refs(V& v) {
        visit_ids(v, children);
        visit_id(v, waiter);
        for (Value& r : results)
            if (r.is_present()) visit_value(v, r);
        if (failure.is_present()) visit_value(v, failure);
    }
};

// A future resolved by the host.
struct ExternalFuture {
    static constexpr HeapKind kKind = HeapKind::ExternalFuture;
    enum class State : uint8_t { Pending, Waiting, Resolved, Failed };
    uint32_t call_id = 0;
    Value sleep_result = Value::absent();
    State state = State::Pending;
    Value result = Value::absent();  // Resolved
    HeapId waiter;                   // Waiting

    template <class V>
    void visit_refs(V& v) {
        if (sleep_result.is_present()) visit_value(v, sleep_result);
        if (state == State::Resolved)
            visit_value(v, result);
        else if (state == State::Waiting)
            visit_id(v, waiter);
    }
};

struct Task {
    static constexpr HeapKind kKind = HeapKind::Task;
    enum class State : uint8_t { Pending, Done, Failed, Cancelled };
    HeapId coroutine;
    std::vector<std::optional<HeapId>> waiters;
    State state = State::Pending;
    Value result = Value::absent();  // Done

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, coroutine);
        for (const auto& w : waiters) visit_id(v, w);
        if (state == State::Done && result.is_present()) visit_value(v, result);
    }
};

// asyncio.wait: the awaited objects, the values collected, and the objects it names.
struct WaitFuture {
    static constexpr HeapKind kKind = HeapKind::WaitFuture;
    std::vector<HeapId> awaited;
    std::vector<Value> collected;
    std::vector<HeapId> named;

    template <class V>
    void visit_refs(V& v) {
        visit_ids(v, awaited);
        for (Value& c : collected)
            if (c.is_present()) visit_value(v, c);
        visit_ids(v, named);
    }
};

}  // namespace orvik
