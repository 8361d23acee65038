// Host values into the heap: a value graph that the host sent (the inputs of a feed, the answers
// to host calls) becomes interpreter values, one per node in node order.
//
// Plain data becomes fresh objects; a child shared by several parents is one object with several
// references. Nodes that cannot come in (`Repr`, `Cycle`) and fields that fail their checks end
// the import with a `GraphImportError`; every value made so far is released.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/object_bridge/import_error.h"
#include "orvik/intern/interns.h"
#include "orvik/types/dict.h"
#include "orvik/types/set.h"
#include "orvik/value/value.h"
#include "orvik_types/graph.h"

namespace orvik {

// The container protocols an import needs of the running interpreter: dict insertion and set
// insertion, both taking over the values they are given. Without them, hashed containers are
// refused as not imported yet.
struct ImportServices {
    std::function<std::expected<void, RunError>(Dict& dict, Value key, Value value)> dict_set_item;
    std::function<std::expected<void, RunError>(Set& set, Value member)> set_add;
};

// One value per node (each owning one reference), or the first refusal.
std::expected<std::vector<Value>, GraphImportError> import_object_graph(types::OrvikGraph graph, Heap& heap,
                                                                        Interns& interns,
                                                                        const ImportServices* services = nullptr);

// The root's value; every other node's value is released.
std::expected<Value, GraphImportError> import_graph_value(types::GraphValue value, Heap& heap,
                                                          Interns& interns,
                                                          const ImportServices* services = nullptr);

}  // namespace orvik
