// The annotations of a compiled function: its annotate function called with the VALUE format (1).
#pragma once

#include <optional>

#include "orvik/bytecode/vm/call.h"
#include "orvik/heap/heap_entry.h"
#include "orvik/intern/interns.h"
#include "orvik/value.h"

namespace orvik {

class VM;

// The annotations of `function` made under `globals` (none: the module's global slots): a call of
// its annotate function with the format 1 (normally FramePushed; the frame returns the dict), or a
// new empty dict when the function has none.
CallOutcome call_function_by_id(VM& vm, FunctionId function, std::optional<HeapId> globals);

// The same for a function value (borrowed: a plain function, one with defaults or a closure);
// none for every other value.
std::optional<CallOutcome> function_annotations(VM& vm, const Value& function);

}  // namespace orvik
