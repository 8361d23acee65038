// The itertools module: the constructors of its 22 types, the module functions `tee` and
// `chain.from_iterable`, and the step of every itertools iterator (`types/itertools.h`).
//
// Steps never suspend the run: user code (predicates, key functions, accumulate and starmap
// functions, `__iter__` and `__next__` of user iterators) runs to completion in a nested loop
// through `call_guarded`. A step keeps no C++ reference into the object across such a call: it
// works on counted copies of its fields and reads the state again afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/value/value.h"

namespace orvik {

// One step's outcome: the next item (owned by the caller), none at the end, or the error.
using IterStep = std::expected<std::optional<Value>, RunError>;

// A call of one of the itertools types (`args` consumed): a new itertools object, or the error.
// `_grouper`, `_tee` and `_tee_dataobject` cannot be called.
std::expected<Value, RunError> construct_itertools_type(VM& vm, Type type, ArgValues&& args);

// The attribute `name` of the type itertools.chain: the module function `chain.from_iterable`
// for "from_iterable", none for every other name.
std::optional<Value> chain_type_attribute(std::string_view name);

// One step of the itertools object `object` (borrowed; its holder keeps it alive).
IterStep itertools_next(VM& vm, Value object);

// One step of an iterator held inside an itertools object (borrowed): one level of the machine's
// depth while it runs, RecursionError at the recursion limit or when the native stack is close to
// its end, so nested itertools objects never overflow the stack.
IterStep itertools_inner_step(VM& vm, Value iterator);

// The memory check of a structure whose size follows a count the caller chose: estimates of at
// most 100,000 bytes pass; above that, the run's memory limit, and without one a ceiling of
// `kUnlimitedEstimateCeiling` bytes (MemoryError with no message), so that a huge count never ends
// the worker through a refused allocation.
inline constexpr uint64_t kUnlimitedEstimateCeiling = uint64_t{1} << 32;
std::optional<RunError> itertools_memory_precheck(VM& vm, uint64_t estimate);

// The `n` tees of a family standing at `index` of `block` (each holds a count of the block), in
// creation order.
std::vector<Value> make_tees(VM& vm, Value block, uint64_t index, uint64_t n);

}  // namespace orvik
