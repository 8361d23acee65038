// The bisect module's comparison, which its search uses for every step.
#pragma once

#include <expected>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

// `a < b` as bisect decides it: two lists, or two tuples, item by item (the first unequal pair
// decides, else the shorter is less), under the recursion limit; any other pair through the
// machine's `<`.
std::expected<bool, RunError> bisect_less_than(VM& vm, Value a, Value b);

}  // namespace orvik
