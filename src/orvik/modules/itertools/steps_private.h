// What the step files of the itertools module share: field access with the kind checked, the
// time check of long loops, predicate calls.
#pragma once

#include <optional>
#include <variant>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/types/itertools.h"
#include "orvik_platform/panic.h"

namespace orvik::itertools_steps {

// The fields of kind K of `object`, read afresh (after a call that may have run user code).
template <class K>
K& fields(Value object) {
    K* k = std::get_if<K>(&object.entry()->data<Itertools>().state);
    if (!k) [[unlikely]]
        ORVIK_UNREACHABLE("dispatched on Kind::{}",
                          itertools_kind_name(static_cast<ItertoolsKind>(Itertools::State(K{}).index())));
    return *k;
}

// The time check before pass `pass` of a loop (counted from 0 at each call): due when the six
// low bits are set.
inline std::optional<RunError> pass_check(VM& vm, uint64_t pass) {
    if ((pass & 63) != 63) return std::nullopt;
    if (auto e = vm.heap.tracker().check_time()) return resource_error_into_exception(*e);
    return std::nullopt;
}

// A predicate called on `item` (borrowed), its result's truth.
std::expected<bool, RunError> call_predicate(VM& vm, Value predicate, Value item);

IterStep combinations_step(VM& vm, Value object);
IterStep permutations_step(VM& vm, Value object);
IterStep product_step(VM& vm, Value object);
IterStep groupby_step(VM& vm, Value object);
IterStep grouper_step(VM& vm, Value object);
IterStep tee_step(VM& vm, Value object);

}  // namespace orvik::itertools_steps
