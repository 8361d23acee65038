// The os.path functions computed from their arguments alone (and the run's current directory):
// the splitting functions, relpath, commonpath, commonprefix and samestat.
#pragma once

#include <optional>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/modules/module_functions.h"

namespace orvik {

// The call of a pure os.path function; none when `function` is not one of them (the arguments
// are then untouched).
std::optional<CallOutcome> call_pure_os_path(VM& vm, OsPathFunction function, ArgValues& args);

}  // namespace orvik
