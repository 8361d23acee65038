// The host value bridge of the in-process run tests: None, bools and ints cross it, anything
// else is refused.
#pragma once

#include <string>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/run/value_bridge.h"
#include "orvik_types/graph.h"

namespace orvik::testing {

inline types::GraphValue graph_of(types::OrvikNode n) {
    auto [g, root] = types::OrvikGraph::single(std::move(n));
    return types::GraphValue{std::move(g), root};
}

// Values are consumed, as the bridge's contract says.
inline std::expected<types::GraphValue, RunError> export_small(VM& vm, Value v) {
    if (v.is_none()) return graph_of(types::node::None{});
    if (v.is(ValueKind::Bool)) return graph_of(types::node::Bool{v.as_bool()});
    if (v.is_int()) return graph_of(types::node::Int{v.as_int()});
    vm.release(v);
    return std::unexpected(RunError::internal("the test bridge exports None, bools and ints"));
}

inline std::expected<types::GraphArgs, RunError> export_small_args(VM& vm, ArgValues&& args) {
    types::OrvikGraph g;
    std::vector<types::NodeId> ids;
    std::vector<Value> values;
    ArgValues::Sources sources = std::move(args).into_sources();
    while (!sources.positional.empty()) values.push_back(sources.positional.take());
    std::vector<types::NodePair> kwargs;
    for (Value v : values) {
        auto one = export_small(vm, v);
        if (!one) return std::unexpected(std::move(one.error()));
        ids.push_back(types::OrvikGraph::copy_subgraph(one->graph, one->root, g));
    }
    return types::GraphArgs::make(std::move(g), std::move(ids), std::move(kwargs)).value();
}

inline std::expected<Value, GraphImportError> import_small(VM&, const types::GraphValue& value) {
    const types::OrvikNode& n = value.graph[value.root];
    if (std::holds_alternative<types::node::None>(n)) return Value::none();
    if (auto* b = std::get_if<types::node::Bool>(&n)) return Value::boolean(b->value);
    if (auto* i = std::get_if<types::node::Int>(&n)) return Value::integer(i->value);
    return std::unexpected(GraphImportError{std::string("unsupported value kind ") +
                                                std::string(types::node_kind_name(types::node_kind(n))), std::nullopt});
}

inline constexpr ValueBridge kBridge{export_small, export_small_args, import_small};

}  // namespace orvik::testing
