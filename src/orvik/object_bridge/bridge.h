// The host value bridge as a run uses it: exports of results and call arguments, and imports of
// host answers, over the running machine's heap and interns (`run/value_bridge.h`).
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/object_bridge/export.h"
#include "orvik/object_bridge/import.h"
#include "orvik/run/value_bridge.h"

namespace orvik {

// The bridge of the session's runs.
const ValueBridge& host_value_bridge();

// The export context of a machine: its heap and interns, its effective recursion limit and the
// repr of its values.
ExportContext export_context_of(VM& vm);
// The container protocols of a machine for imports.
ImportServices import_services_of(VM& vm);

// The arguments of a host call: each positional value, then each keyword's name and value, every
// value released after its push (the record is consumed).
std::expected<types::GraphArgs, RunError> export_args(ArgValues args, ExportContext context);

}  // namespace orvik
