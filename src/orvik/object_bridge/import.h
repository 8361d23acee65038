// Host values into the heap: a value graph that the host sent (the inputs of a feed, the answers
// to host calls) becomes interpreter values, one per node in node order.
//
// Plain data becomes fresh objects; a child shared by several parents is one object with several
// references. Nodes that cannot come in (`Repr`, `Cycle`) and fields that fail their checks end
// the import with a `GraphImportError`; every value made so far is released.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/value.h"
#include "orvik_types/graph.h"

namespace orvik {

// The failure of an import: the message of the refused input (its display is the message).
struct GraphImportError {
    std::string message;
    friend bool operator==(const GraphImportError&, const GraphImportError&) = default;
};

// One value per node (each owning one reference), or the first refusal.
std::expected<std::vector<Value>, GraphImportError> import_object_graph(types::OrvikGraph graph, Heap& heap,
                                                                        Interns& interns);

// The root's value; every other node's value is released.
std::expected<Value, GraphImportError> import_graph_value(types::GraphValue value, Heap& heap,
                                                          Interns& interns);

}  // namespace orvik
