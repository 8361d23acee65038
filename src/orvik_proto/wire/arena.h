// The `Arena` field of a message: the value graph that the message's node ids refer to, as a
// list of `OrvikNode` messages (node i is the i-th `nodes` entry).
//
// Decoding goes straight into graph nodes: every `OrvikNode` is read, checked by itself
// (required fields, date and time ranges, identity lengths, builtin names, file modes, the rules
// of `Type`), converted and appended; the first node that fails ends the decoding of the whole
// request. The rules that need the whole graph (children below parents and the rest) are checked
// when a handler takes the nodes in: `graph_from_arena`.
//
// Encoding writes a graph's nodes as they are, with the exact length known before writing:
// `ArenaOut` is a message for the codec's sinks (`s.message(2, ArenaOut{nodes})`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/time_zone.h"
#include "orvik_proto/wire/wire_error.h"
#include "orvik_types/graph.h"

namespace orvik::proto::wire {

struct Arena {
    std::vector<types::OrvikNode> nodes;
};

// Field 1 (`node_count`) reserves room for the nodes when the list has none yet, at most one
// node per 4 bytes left in the buffer; field 2 (`nodes`) decodes and appends one node; other
// fields are skipped. Several occurrences of an Arena field in one message append to one Arena.
DecodeStatus merge_field(Arena& arena, uint32_t number, WireType wire_type, Reader& r, Depth depth);

// Checks the decoded nodes into a graph; a failed check is `InvalidValue` for "Arena" with the
// graph error's message.
std::expected<types::OrvikGraph, WireError> graph_from_arena(Arena arena);

// A values arena and a root into a graph with its root: `MissingField` with `label` when the
// arena is absent, the check of `graph_from_arena`, then the root against the node count.
std::expected<types::GraphValue, WireError> value_from_wire(std::optional<Arena> arena,
                                                            uint32_t root, std::string_view label);

// The exception type of an `Exception` node's type name, and the argument text to keep: a name
// outside the table gives `Exception` with the name folded into the text ("Name: arg", or the
// name alone); the folded text is charged to the decode budget first.
Decoded<std::pair<types::ExcType, std::optional<std::string>>> exc_type_from_wire(
    std::string name, std::optional<std::string> arg);

// A `bytes` field read into a text buffer (value nodes and operating-system calls keep their
// byte strings as std::string); charged like `merge_bytes`.
DecodeStatus merge_bytes_as_text(std::string& out, Reader& r, WireType wire_type);

// The checks of single nodes, exposed for their tests. Each returns a WireError for its label.
std::expected<void, WireError> validate_date(int32_t year, uint32_t month, uint32_t day,
                                             std::string_view year_label,
                                             std::string_view month_label,
                                             std::string_view day_label);
std::expected<void, WireError> check_offset_seconds(int32_t offset, std::string_view label);
std::optional<types::Builtins> builtin_function_from_name(std::string_view name);

// The graph's nodes as an Arena for an outgoing message.
// (`fields` is defined for the two sinks, `Measurer` and `Writer`.) A list of more than
// 4,294,967,295 nodes stops the worker with "arena exceeds u32::MAX nodes".
struct ArenaOut {
    std::span<const types::OrvikNode> nodes;

    template <class Sink>
    void fields(Sink& s) const;
};

// One node as the body of an `OrvikNode` entry: the member of `kind`, always written.
struct NodeOut {
    const types::OrvikNode* node;

    template <class Sink>
    void fields(Sink& s) const;
};

extern template void ArenaOut::fields<Measurer>(Measurer&) const;
extern template void ArenaOut::fields<Writer>(Writer&) const;
extern template void NodeOut::fields<Measurer>(Measurer&) const;
extern template void NodeOut::fields<Writer>(Writer&) const;

// A set oneof member whose payload is a string or bytes: written also when it is empty.
inline const std::optional<std::string>& empty_text() {
    static const std::optional<std::string> empty = std::string();
    return empty;
}
template <class Sink>
void present_text(Sink& s, uint32_t n, std::string_view v) {
    if (v.empty()) {
        s.optional_string(n, empty_text());
    } else {
        s.string(n, v);
    }
}
template <class Sink>
void present_bytes(Sink& s, uint32_t n, std::string_view v) {
    if (v.empty()) {
        s.optional_string(n, empty_text());
    } else {
        s.bytes(n, std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
    }
}

// A message whose fields a callable writes: `s.message(n, FieldsFn{[&](auto& p) { ... }})`.
template <class F>
struct FieldsFn {
    F f;
    template <class Sink>
    void fields(Sink& s) const {
        f(s);
    }
};
template <class F>
FieldsFn(F) -> FieldsFn<F>;

// The exact bytes `encode_wire_node` writes for a node.
inline size_t wire_node_encoded_len(const types::OrvikNode& node) {
    return measured_len(NodeOut{&node});
}
void encode_wire_node(const types::OrvikNode& node, Writer& w);
// The key of `field` (length-delimited), the arena's length and its body.
void encode_arena(uint32_t field, std::span<const types::OrvikNode> nodes, Writer& w);

// A big integer's `negative` flag and its magnitude, big-endian without leading zero bytes (zero
// is the single byte 00).
struct BigIntWire {
    bool negative;
    Bytes magnitude;
};
BigIntWire big_int_to_wire(const types::BigInt& value);

}  // namespace orvik::proto::wire
