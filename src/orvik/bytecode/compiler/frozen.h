// The interpreter's helpers written in Python (the frozen helpers): compiled once per run on
// first use, kept in the run's interned data under their kind, and run by the machine as
// ordinary frames. Each takes every function, type and exception it uses as an argument.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/intern/interns.h"

namespace orvik {

// The source of a helper written in Python (a module holding exactly its one `def`); none for
// the iteration catcher, which is assembled.
std::optional<std::string_view> frozen_source(FrozenFunctionKind kind);

// The helper's function id: the cached one, or the helper compiled now (into the run's interns,
// under the file name "<orvik-frozen>") and cached. A failed compilation caches nothing and
// returns its exception in the form of source compiled inside a run.
std::expected<FunctionId, RunError> compile_frozen(FrozenFunctionKind kind, Interns& interns);

}  // namespace orvik
