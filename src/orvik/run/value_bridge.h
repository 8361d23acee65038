// How a run's progress and its resumption cross between heap values and value graphs. The
// conversions belong to the host value bridge; a run is handed them as this table, so that run
// progress needs nothing else of it (and tests can give a small bridge of their own).
#pragma once

#include <expected>
#include <string>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/object_bridge/import_error.h"
#include "orvik/value/value.h"
#include "orvik_types/graph.h"

namespace orvik {

class VM;

struct ValueBridge {
    // A returned value exported into a graph; the value is consumed.
    std::expected<types::GraphValue, RunError> (*export_value)(VM& vm, Value value);
    // A call's arguments exported: positional nodes in order, then the keyword pairs; consumed.
    std::expected<types::GraphArgs, RunError> (*export_args)(VM& vm, ArgValues&& args);
    // A host value made into a heap value (owned), or why it did not come in.
    std::expected<Value, GraphImportError> (*import_value)(VM& vm, const types::GraphValue& value);
};

}  // namespace orvik
