// The frozen helpers: small interpreter functions that native operations start as frames when
// they must run user code around a loop or a call (reduce, map and filter over user iterables,
// next with a default, iter of an instance, a cache miss, the end of a `for` loop over a user
// iterator). Helpers 0-7 are Python sources compiled on first use; helper 8, the iteration
// catcher, is fixed bytecode. Their frames are frozen: no depth, no recursion check, no traceback
// entries.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"

namespace orvik {

// The sources of helpers 0-7 (reduce, iter, the cache miss, map and its step, filter and its
// step, next with a default); none for the others.
std::optional<std::string_view> iteration_helper_source(FrozenFunctionKind kind);

// The iteration catcher (helper 8), assembled into the run's interns and cached there.
std::expected<FunctionId, RunError> compile_iteration_catcher(Interns& interns);

// Starts the helper with `args` (taken over; released on failure) as its positional parameters:
// a frozen frame above the running one. FramePushed, or the compiler's error.
CallOutcome setup_frozen_call(VM& vm, FrozenFunctionKind kind, std::span<const Value> args);

// The function `f` of the machine's internal module Frozen as a value.
Value frozen_operation(FrozenFunction f);

// One step of a map or filter object (borrowed) as Python code: its step helper (4 or 6) started
// with the object's function and iterators (FramePushed); none for any other value. The helper's
// return value is the item; its StopIteration ends the iteration.
std::optional<CallOutcome> start_map_filter_step(VM& vm, Value iterator);

// A `for` loop's step over an instance of a user class whose `__next__` is a Python function, or
// over a map or filter object: starts the iteration catcher and `__next__` or the step helper
// above it (FramePushed). None when the iterator is neither (the caller steps it as before).
std::optional<CallOutcome> start_catched_next(VM& vm, Value iterator);

}  // namespace orvik
