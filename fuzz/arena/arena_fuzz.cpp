// Fuzzes arenas from the host: the decoder, the graph checks, and everything that indexes a
// checked graph. Properties: nothing crashes or reads out of bounds; a graph that passes the
// checks encodes and decodes back to the same nodes; copies of any root pass the checks again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvik_proto/wire/arena.h"
#include "orvik_types/scan.h"

using namespace orvik;
using proto::wire::Arena;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A smaller budget than a frame's keeps the fuzzer's memory in bounds.
    proto::wire::DecodeBudgetScope budget(64u << 20);
    Arena arena;
    proto::wire::Reader reader(std::span<const uint8_t>(data, size));
    if (!proto::wire::merge_top_level(arena, reader)) return 0;

    std::vector<types::OrvikNode> decoded = arena.nodes;
    auto graph = proto::wire::graph_from_arena(std::move(arena));
    if (!graph) return 0;

    // Encoding and decoding again gives the same nodes.
    auto bytes = proto::wire::encode_to_bytes(proto::wire::ArenaOut{graph->nodes()});
    check(bytes.size() == proto::wire::measured_len(proto::wire::ArenaOut{graph->nodes()}));
    Arena again;
    proto::wire::Reader second(bytes);
    check(proto::wire::merge_top_level(again, second).has_value());
    check(again.nodes == decoded);

    // Every node can be named, viewed and copied on its own.
    for (types::NodeId id = 0; id < graph->size(); ++id) {
        (void)graph->type_name(id);
        if (auto items = graph->ref(id).items()) {
            for (auto& [k, v] : *items)
                (void)graph->type_name(k.id()), (void)v.kind();
        }
        types::OrvikGraph copy;
        types::NodeId root = types::OrvikGraph::copy_subgraph(*graph, id, copy);
        check(root + 1 == copy.size());
        std::vector<types::OrvikNode> nodes(copy.nodes().begin(), copy.nodes().end());
        check(types::OrvikGraph::from_nodes(std::move(nodes)).has_value());
        auto value = types::GraphValue::make(std::move(copy), root);
        check(value.has_value());
        (void)types::scan_answer_size_estimate(*value);
        (void)types::scan_answer_from_graph(*value);
    }
    return 0;
}
