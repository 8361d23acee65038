// Heap values into the value graph: what leaves the sandbox (a run's result, the arguments of a
// host call) is walked into a fresh `OrvikGraph`.
//
// One `GraphExporter` per exported root or argument list. Every distinct heap object becomes one
// node (a second reference reuses it), a reference back into an object still being exported
// becomes a `Cycle` node ("[...]", "(...)", "{...}", "..."), a value nested deeper than the
// recursion limit becomes the `Repr` "<deeply nested>", and every kind without a node form
// becomes a `Repr` of its repr text. Sandbox classes and instances get their boundary
// identifiers, so the host can hand them back and the importer finds the same objects.
//
// The nesting depth is counted by the exporter itself, from 0 for each export, against the
// run's effective recursion limit: a shallow value returned out of deep recursion exports whole.
//
// An uncatchable error of a repr (a time or memory limit) is kept; from then on every value
// exports as an empty `Repr`, and `finish` returns the error instead of the graph.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value.h"
#include "orvik_types/graph.h"

namespace orvik {

// repr() of a value that has no node form: the text, or the error repr raised.
using ExportReprFn = std::function<std::expected<std::string, RunError>(const Value& value)>;

// What an export reads: the heap and interns, the depth limit and the repr of the run.
struct ExportContext {
    Heap& heap;
    const Interns& interns;
    uint64_t depth_limit;
    // Absent: the texts `builtin_value_text` writes, else "<T object>" with the type's name.
    ExportReprFn repr;
};

class GraphExporter {
public:
    explicit GraphExporter(ExportContext context);
    GraphExporter(const GraphExporter&) = delete;
    GraphExporter& operator=(const GraphExporter&) = delete;
    ~GraphExporter();

    // Exports one value (borrowed) and returns its node.
    types::NodeId push_value(const Value& value);
    // Releases the references held during the export; the graph, or the kept uncatchable error.
    std::expected<types::OrvikGraph, RunError> finish() &&;

private:
    types::NodeId push(types::OrvikNode node) { return graph_.push(std::move(node)); }
    types::NodeId push_ref(const Value& ref);
    types::NodeId push_host_class_type(HeapId id);
    types::NodeId push_class_type(HeapId class_id);
    types::OrvikNode node_of(const Value& ref);
    types::OrvikNode repr_node(const Value& value);
    std::vector<types::NodeId> push_values(std::span<const Value> values);
    std::vector<types::NodePair> push_pairs(const DictStorage& storage);
    std::vector<types::NodeId> push_set(const SetStorage& storage);
    void record(HeapId id, types::NodeId node);

    ExportContext context_;
    std::optional<RunError> error_;
    types::OrvikGraph graph_;
    std::vector<HeapId> held_;
    std::unordered_map<uint32_t, types::NodeId> exported_;
    std::unordered_set<uint32_t> in_progress_;
    uint64_t depth_ = 0;
};

// The one-root form: exports `value`, releases the caller's reference to it and pairs the graph
// with the root.
std::expected<types::GraphValue, RunError> export_value(Value value, ExportContext context);

}  // namespace orvik
