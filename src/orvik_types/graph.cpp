#include "orvik_types/graph.h"

#include <bit>
#include <cstring>

#include "orvik_platform/panic.h"

namespace orvik::types {

namespace node {
bool operator==(const Float& a, const Float& b) {
    return std::bit_cast<uint64_t>(a.value) == std::bit_cast<uint64_t>(b.value);
}
bool operator==(const Complex& a, const Complex& b) {
    return std::bit_cast<uint64_t>(a.real) == std::bit_cast<uint64_t>(b.real) &&
           std::bit_cast<uint64_t>(a.imag) == std::bit_cast<uint64_t>(b.imag);
}
}  // namespace node

namespace {

constexpr std::string_view kKindNames[] = {"Ellipsis",
                                           "NotImplemented",
                                           "None",
                                           "Bool",
                                           "Int",
                                           "BigInt",
                                           "Float",
                                           "Complex",
                                           "String",
                                           "Bytes",
                                           "Date",
                                           "DateTime",
                                           "Time",
                                           "TimeDelta",
                                           "TimeZone",
                                           "Decimal",
                                           "Exception",
                                           "Type",
                                           "BuiltinFunction",
                                           "Path",
                                           "FileHandle",
                                           "Function",
                                           "Repr",
                                           "Cycle",
                                           "List",
                                           "Tuple",
                                           "Set",
                                           "FrozenSet",
                                           "NamedTuple",
                                           "Dict",
                                           "ClassType",
                                           "ClassInstance",
                                           "Module"};
static_assert(std::size(kKindNames) == kNodeKindCount);

// Python type names of the kinds with a fixed one; empty for the three that depend on the node.
constexpr std::string_view kTypeNames[] = {"ellipsis",
                                           "NotImplementedType",
                                           "NoneType",
                                           "bool",
                                           "int",
                                           "int",
                                           "float",
                                           "complex",
                                           "str",
                                           "bytes",
                                           "date",
                                           "datetime",
                                           "time",
                                           "timedelta",
                                           "timezone",
                                           "Decimal",
                                           "Exception",
                                           "type",
                                           "builtin_function_or_method",
                                           "PosixPath",
                                           "",
                                           "function",
                                           "repr",
                                           "cycle",
                                           "list",
                                           "tuple",
                                           "set",
                                           "frozenset",
                                           "namedtuple",
                                           "dict",
                                           "type",
                                           "",
                                           "module"};
static_assert(std::size(kTypeNames) == kNodeKindCount);

[[noreturn]] void too_many_nodes() {
    platform::panic("OrvikGraph exceeds u32::MAX nodes");
}

}  // namespace

std::string_view node_kind_name(NodeKind kind) {
    auto i = static_cast<size_t>(kind);
    ORVIK_ASSERT(i < kNodeKindCount);
    return kKindNames[i];
}

const std::vector<NodePair>* node_attrs(const OrvikNode& n) {
    switch (node_kind(n)) {
        case NodeKind::ClassType:
            return &std::get<node::ClassType>(n).record->attrs;
        case NodeKind::ClassInstance:
            return &std::get<node::ClassInstance>(n).attrs;
        case NodeKind::Module:
            return &std::get<node::Module>(n).attrs;
        default:
            return nullptr;
    }
}

std::string_view file_handle_type_name(FileMode mode) {
    if (!mode.binary) return "TextIOWrapper";
    switch (mode.kind) {
        case FileModeKind::Read:
            return "BufferedReader";
        case FileModeKind::Write:
        case FileModeKind::Append:
            return "BufferedWriter";
        case FileModeKind::ReadUpdate:
        case FileModeKind::WriteUpdate:
        case FileModeKind::AppendUpdate:
            return "BufferedRandom";
    }
    ORVIK_UNREACHABLE("file mode kind");
}

std::string GraphError::message() const {
    switch (kind_) {
        case Kind::ChildNotBelow:
            return fmt::format("value node {} references node {}, which is not below it", a_, b_);
        case Kind::NotAClassType:
            return fmt::format("class instance node {} does not point at a class type", a_);
        case Kind::RootOutOfRange:
            return fmt::format("value root {} is out of range for an arena of {} nodes", a_, b_);
        case Kind::TooManyTupleValues:
            return fmt::format("named tuple node {} has {} values for {} field names", a_, b_, c_);
        case Kind::AttrKeyNotString:
            return fmt::format("value node {} has attribute key node {}, which is not a string", a_,
                               b_);
    }
    ORVIK_UNREACHABLE("graph error kind");
}

NodeRef::NodeRef(const OrvikGraph& graph, NodeId id) : graph_(&graph), id_(id) {
    ORVIK_ASSERT_MSG(id < graph.size(), "node id {} is out of range", id);
}

const OrvikNode& NodeRef::node() const {
    return (*graph_)[id_];
}

std::optional<std::vector<std::pair<NodeRef, NodeRef>>> NodeRef::items() const {
    const OrvikNode& n = node();
    const std::vector<NodePair>* pairs = nullptr;
    if (auto* dict = std::get_if<node::Dict>(&n)) {
        pairs = &dict->pairs;
    } else {
        pairs = node_attrs(n);
    }
    if (pairs == nullptr) return std::nullopt;
    std::vector<std::pair<NodeRef, NodeRef>> out;
    out.reserve(pairs->size());
    for (const NodePair& p : *pairs)
        out.emplace_back(graph_->ref(p.key), graph_->ref(p.value));
    return out;
}

const OrvikNode& OrvikGraph::operator[](NodeId id) const {
    ORVIK_ASSERT_MSG(id < nodes_.size(), "node id {} is out of range", id);
    return nodes_[id];
}

OrvikGraph OrvikGraph::clone() const {
    return OrvikGraph(nodes_);
}

std::expected<void, GraphError> OrvikGraph::check_node(std::span<const OrvikNode> existing,
                                                       const OrvikNode& n, uint64_t new_id) {
    if (new_id >= kMaxNodeCount) too_many_nodes();
    NodeKind kind = node_kind(n);
    if (kind < NodeKind::List) return {};

    std::optional<GraphError> error;
    for_each_child(n, [&](NodeId child) {
        if (!error && child >= new_id) error = GraphError::child_not_below(new_id, child);
    });
    if (error) return std::unexpected(*error);

    if (kind == NodeKind::ClassInstance) {
        NodeId class_type = std::get<node::ClassInstance>(n).class_type;
        if (node_kind(existing[class_type]) != NodeKind::ClassType) {
            return std::unexpected(GraphError::not_a_class_type(new_id));
        }
    }
    if (kind == NodeKind::NamedTuple) {
        const auto& tuple = std::get<node::NamedTuple>(n);
        if (tuple.values.size() > tuple.field_names.size()) {
            return std::unexpected(GraphError::too_many_tuple_values(new_id, tuple.values.size(),
                                                                     tuple.field_names.size()));
        }
    }
    if (const auto* attrs = node_attrs(n)) {
        for (const NodePair& p : *attrs) {
            if (node_kind(existing[p.key]) != NodeKind::String) {
                return std::unexpected(GraphError::attr_key_not_string(new_id, p.key));
            }
        }
    }
    return {};
}

NodeId OrvikGraph::push(OrvikNode n) {
    uint64_t id = nodes_.size();
    if (auto checked = check_node(nodes_, n, id); !checked) {
        platform::panic("invalid node pushed onto a OrvikGraph: " + checked.error().message());
    }
    nodes_.push_back(std::move(n));
    return static_cast<NodeId>(id);
}

std::expected<OrvikGraph, GraphError> OrvikGraph::from_nodes(std::vector<OrvikNode> nodes) {
    std::span<const OrvikNode> all(nodes);
    for (size_t i = 0; i < all.size(); ++i) {
        if (auto checked = check_node(all.first(i), all[i], i); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return OrvikGraph(std::move(nodes));
}

std::pair<OrvikGraph, NodeId> OrvikGraph::single(OrvikNode n) {
    OrvikGraph graph;
    NodeId root = graph.push(std::move(n));
    return {std::move(graph), root};
}

NodeId OrvikGraph::copy_subgraph(const OrvikGraph& source, NodeId root, OrvikGraph& destination) {
    ORVIK_ASSERT_MSG(root < source.size(), "index out of bounds: the len is {} but the index is {}",
                     source.size(), root);
    // 1. The window lo..root: scanning down, the smallest id that the scanned nodes reach.
    NodeId lo = root;
    NodeId m = root;
    for (NodeId i = root;; --i) {
        for_each_child(source.nodes_[i], [&](NodeId c) { m = std::min(m, c); });
        if (i == m) {
            lo = i;
            break;
        }
    }
    size_t width = size_t{root} - lo + 1;
    // 2. Mark what the root reaches.
    std::vector<uint8_t> reached(width, 0);
    reached[root - lo] = 1;
    for (NodeId i = root;; --i) {
        if (reached[i - lo]) {
            for_each_child(source.nodes_[i], [&](NodeId c) { reached[c - lo] = 1; });
        }
        if (i == lo) break;
    }
    // 3. Copy, children first, renumbering every child.
    constexpr uint64_t kAbsent = ~uint64_t{0};
    std::vector<uint64_t> new_id(width, kAbsent);
    for (size_t k = 0; k < width; ++k) {
        if (!reached[k]) continue;
        OrvikNode copy = source.nodes_[lo + k];
        for_each_child(copy, [&](NodeId& c) {
            uint64_t mapped = new_id[c - lo];
            if (mapped == kAbsent) platform::panic("children are copied first");
            c = static_cast<NodeId>(mapped);
        });
        new_id[k] = destination.push(std::move(copy));
    }
    if (new_id[root - lo] == kAbsent) platform::panic("the root is copied");
    return static_cast<NodeId>(new_id[root - lo]);
}

std::string_view OrvikGraph::type_name(NodeId id) const {
    const OrvikNode& n = (*this)[id];
    switch (node_kind(n)) {
        case NodeKind::FileHandle:
            return file_handle_type_name(std::get<node::FileHandle>(n).mode);
        case NodeKind::ClassInstance: {
            const OrvikNode& cls = (*this)[std::get<node::ClassInstance>(n).class_type];
            if (auto* type = std::get_if<node::ClassType>(&cls)) return type->record->name;
            return "object";
        }
        default:
            return kTypeNames[n.index()];
    }
}

std::expected<void, GraphError> check_root(const OrvikGraph& graph, NodeId id) {
    if (id >= graph.size()) return std::unexpected(GraphError::root_out_of_range(id, graph.size()));
    return {};
}

std::expected<GraphValue, GraphError> GraphValue::make(OrvikGraph graph, NodeId root) {
    if (auto ok = check_root(graph, root); !ok) return std::unexpected(ok.error());
    return GraphValue{std::move(graph), root};
}

std::expected<GraphArgs, GraphError> GraphArgs::make(OrvikGraph graph, std::vector<NodeId> arg_ids,
                                                     std::vector<NodePair> kwarg_ids) {
    for (NodeId id : arg_ids) {
        if (auto ok = check_root(graph, id); !ok) return std::unexpected(ok.error());
    }
    for (const NodePair& p : kwarg_ids) {
        if (auto ok = check_root(graph, p.key); !ok) return std::unexpected(ok.error());
        if (auto ok = check_root(graph, p.value); !ok) return std::unexpected(ok.error());
    }
    return GraphArgs{std::move(graph), std::move(arg_ids), std::move(kwarg_ids)};
}

std::expected<NamedValues, GraphError> NamedValues::make(
    OrvikGraph graph, std::vector<std::pair<std::string, NodeId>> entries) {
    for (const auto& [name, id] : entries) {
        if (auto ok = check_root(graph, id); !ok) return std::unexpected(ok.error());
    }
    return NamedValues{std::move(graph), std::move(entries)};
}

}  // namespace orvik::types
