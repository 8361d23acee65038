// Running a module's source: its body compiled in name mode (every module-level name resolved in
// the namespace dict) and started in an initializer frame over the module object.
#pragma once

#include <expected>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/strings/rc_str.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Compiles `source` as the body of a module named after `path` whose globals are the dict
// `namespace_id`, and pushes its frame, marked so that its return completes the import. A compile
// error is returned with nothing pushed.
std::expected<void, RunError> run_module_source(VM& vm, std::string_view path, RcStr source, HeapId namespace_id);

}  // namespace orvik
