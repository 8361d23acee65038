// The copy module: copy(x) and deepcopy(x, memo=None, _nil=[]).
//
// Every heap kind has one strategy (`copy_strategy`): shared by both functions, shared by `copy`
// and rebuilt by `deepcopy` (tuple, frozenset), rebuilt by both, or refused ("cannot pickle
// '{}' object"). A deep copy records every new object in its memo (a dict from id(source) to
// the copy) and keeps the sources of those entries alive in a list the memo holds under its own
// id, as a caller that passes its own memo expects: the ids stay valid after the call returns.
#pragma once

#include <cstdint>
#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap_entry.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

enum class CopyStrategy : uint8_t { Atomic, ImmutableContainer, Rebuild, Refuse };

CopyStrategy copy_strategy(HeapKind kind);

// The state of one deepcopy call: the memo dict (a `Ref`, borrowed for the call).
struct DeepCopyState {
    Value memo;
};

// The shallow copy of `value` (borrowed): a new reference.
std::expected<Value, RunError> shallow_copy(VM& vm, Value value);
// The recursive step of a deep copy of `value` (borrowed): a new reference.
std::expected<Value, RunError> deep_copy(VM& vm, Value value, DeepCopyState& state);

std::expected<Value, RunError> dispatch_copy(VM& vm, uint32_t function, ArgValues&& args);

}  // namespace orvik
