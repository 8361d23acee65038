// The snapshot form of the value graphs that cross to the host: a graph {"nodes": [node, ...]}
// (node id i is element i), a rooted graph {"graph", "root"}, and call arguments {"graph",
// "arg_ids", "kwarg_ids"}. A node is its kind's name ("None") or {kind: content}.
//
// Read back, a graph is held to what a graph built in memory holds (every child id inside the
// graph, a class instance over a class type, attribute names as strings), and a root or an
// argument id must name one of its nodes.
#pragma once

#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"
#include "orvik_types/graph.h"

namespace orvik::snapshot {

void write_graph_node(cbor::Encoder& out, const types::OrvikNode& node);
void write_graph(cbor::Encoder& out, const types::OrvikGraph& graph);
void write_rooted_graph(cbor::Encoder& out, const types::GraphValue& value);
void write_call_args(cbor::Encoder& out, const types::GraphArgs& args);

cbor::DecodeResult<types::OrvikNode> read_graph_node(cbor::Decoder& in);
cbor::DecodeResult<types::OrvikGraph> read_graph(cbor::Decoder& in);
cbor::DecodeResult<types::GraphValue> read_rooted_graph(cbor::Decoder& in);
cbor::DecodeResult<types::GraphArgs> read_call_args(cbor::Decoder& in);

}  // namespace orvik::snapshot
