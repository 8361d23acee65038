// The JSON encoder behind json.dumps and json.dump: one value, and everything reachable from it,
// written as JSON text into one buffer.
//
// Containers nest through the machine's frame-depth counter (one level per array, object and
// `default` result, against the recursion limit) and stop with RecursionError before the native
// stack runs short, whatever limit the session set. Cycles are found with a stack of the
// containers being written. Leaves are checked against the memory limit before the buffer grows;
// long arrays and objects check the time limit every 64 items.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/modules/json/dump_options.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The JSON text of `value` (borrowed), or the error that stopped it; `default_hook` (borrowed)
// is None when there is none. The machine's depth counter is as before on every path.
std::expected<std::string, RunError> json_dumps_to_string(VM& vm, Value value, const JsonDumpOptions& options,
                                                          Value default_hook);

// The pieces of the text format, shared with the tests.
// Appends `text` (valid UTF-8) as a JSON string literal, quotes included.
void write_json_string(std::string& out, std::string_view text, bool ensure_ascii);
// Appends the repr of the finite double `x`.
void write_json_float(std::string& out, double x);

}  // namespace orvik
