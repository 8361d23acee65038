// The asyncio module: gather, run, sleep, create_task and wait build the scheduler's objects (or
// ask the host for a sleep) and return; awaiting them is the scheduler's (`run/tasks.h`). Also
// the methods of the Task objects create_task returns.
#pragma once

#include <optional>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/intern/str_key.h"
#include "orvik_types/sandbox_time.h"

namespace orvik {

// `task.name(*args)` on a Task object (borrowed); the arguments are consumed.
CallOutcome call_task_method(VM& vm, const Value& task, const StrKey& name, ArgValues&& args);

// A sleep delay or a wait timeout in seconds: bools and ints widened, big integers to the
// nearest float (infinite beyond the float range); none for any other type.
std::optional<double> asyncio_seconds(const Value& value, const Heap& heap, const Interns& interns);

// Seconds as a duration: negative gives zero, too long the longest duration (9223372036 s and
// 854774475 ns); NaN is the caller's to refuse first.
types::Duration asyncio_duration(double seconds);

}  // namespace orvik
