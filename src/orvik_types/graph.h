// The value graph: every Python value that crosses between the worker and the host travels as
// an `OrvikGraph`, an arena of `OrvikNode` records addressed by `NodeId` (node i has id i).
//
// Invariants of every graph, however it was built:
// 1. every id stored in a node is strictly smaller than the node's own id (so a consumer can
//    walk the arena in id order and find every child handled, and there are no cycles);
// 2. a `ClassInstance` node's `class_type` names a `ClassType` node;
// 3. a `NamedTuple` node has no more values than field names, and every attribute key of a
//    `ClassType`, `ClassInstance` or `Module` node names a `String` node.
// Sharing is allowed: several nodes may name one child.
//
// Producers inside the worker `push` nodes (a node that breaks an invariant is a broken internal
// invariant); nodes from outside (the wire, snapshots) go through `from_nodes`, which refuses
// them with a `GraphError`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orvik_types/big_int.h"
#include "orvik_types/format.h"
#include "orvik_types/names.h"

namespace orvik::types {

using NodeId = uint32_t;
inline constexpr uint64_t kMaxNodeCount = uint64_t{1} << 32;

struct NodePair {
    NodeId key = 0;
    NodeId value = 0;
    friend bool operator==(const NodePair&, const NodePair&) = default;
};

enum class FileModeKind : uint8_t { Read, ReadUpdate, Write, WriteUpdate, Append, AppendUpdate };

struct FileMode {
    FileModeKind kind = FileModeKind::Read;
    bool binary = false;
    friend bool operator==(const FileMode&, const FileMode&) = default;
};

// How instances of a class compare equal.
struct EqMode {
    enum class Kind : uint8_t { Identity, Fields, Custom };
    Kind kind = Kind::Identity;
    std::vector<std::string> fields;  // only for `Fields`
    friend bool operator==(const EqMode&, const EqMode&) = default;
};

// How instances of a class hash.
struct HashMode {
    enum class Kind : uint8_t { Identity, Fields, Unhashable, Custom };
    Kind kind = Kind::Identity;
    std::vector<std::string> fields;  // only for `Fields`
    friend bool operator==(const HashMode&, const HashMode&) = default;
};

struct ClassTypeRecord {
    std::string name;
    Uuid id{};
    bool host_defined = false;
    bool is_dataclass = false;
    std::vector<NodePair> attrs;
    EqMode eq;
    HashMode hash;
    friend bool operator==(const ClassTypeRecord&, const ClassTypeRecord&) = default;
};

// The 33 node kinds, in their fixed order (the variant index is the kind's number).
namespace node {
struct Ellipsis {
    friend bool operator==(const Ellipsis&, const Ellipsis&) = default;
};
struct NotImplemented {
    friend bool operator==(const NotImplemented&, const NotImplemented&) = default;
};
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct Bool {
    bool value = false;
    friend bool operator==(const Bool&, const Bool&) = default;
};
struct Int {
    int64_t value = 0;
    friend bool operator==(const Int&, const Int&) = default;
};
struct BigInt {
    types::BigInt value;
    friend bool operator==(const BigInt&, const BigInt&) = default;
};
struct Float {
    double value = 0;
    // Bitwise, so that NaN nodes compare equal to their copies.
    friend bool operator==(const Float& a, const Float& b);
};
struct Complex {
    double real = 0;
    double imag = 0;
    friend bool operator==(const Complex& a, const Complex& b);
};
struct String {
    std::string text;
    friend bool operator==(const String&, const String&) = default;
};
struct Bytes {
    std::string data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};
struct Date {
    int32_t year = 1;
    uint8_t month = 1;
    uint8_t day = 1;
    friend bool operator==(const Date&, const Date&) = default;
};
struct DateTime {
    int32_t year = 1;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t microsecond = 0;
    std::optional<int32_t> offset_seconds;
    std::optional<std::string> timezone_name;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};
struct Time {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t microsecond = 0;
    std::optional<int32_t> offset_seconds;
    std::optional<std::string> timezone_name;
    uint8_t fold = 0;
    friend bool operator==(const Time&, const Time&) = default;
};
struct TimeDelta {
    int32_t days = 0;
    int32_t seconds = 0;
    int32_t microseconds = 0;
    friend bool operator==(const TimeDelta&, const TimeDelta&) = default;
};
struct TimeZone {
    int32_t offset_seconds = 0;
    std::optional<std::string> name;
    friend bool operator==(const TimeZone&, const TimeZone&) = default;
};
struct Decimal {
    std::string text;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};
struct Exception {
    ExcType exc_type = ExcType::Exception;
    std::optional<std::string> arg;
    friend bool operator==(const Exception&, const Exception&) = default;
};
struct Type {
    GraphBuiltinType type{GraphBuiltinKind::Object};
    friend bool operator==(const Type&, const Type&) = default;
};
struct BuiltinFunction {
    Builtins function = Builtins::Abs;
    friend bool operator==(const BuiltinFunction&, const BuiltinFunction&) = default;
};
struct Path {
    std::string text;
    friend bool operator==(const Path&, const Path&) = default;
};
struct FileHandle {
    std::string path;
    FileMode mode;
    uint64_t position = 0;
    friend bool operator==(const FileHandle&, const FileHandle&) = default;
};
struct Function {
    std::string name;
    std::optional<std::string> docstring;
    bool is_async = false;
    friend bool operator==(const Function&, const Function&) = default;
};
struct Repr {
    std::string text;
    friend bool operator==(const Repr&, const Repr&) = default;
};
struct Cycle {
    std::string text;
    friend bool operator==(const Cycle&, const Cycle&) = default;
};
struct List {
    std::vector<NodeId> items;
    friend bool operator==(const List&, const List&) = default;
};
struct Tuple {
    std::vector<NodeId> items;
    friend bool operator==(const Tuple&, const Tuple&) = default;
};
struct Set {
    std::vector<NodeId> items;
    friend bool operator==(const Set&, const Set&) = default;
};
struct FrozenSet {
    std::vector<NodeId> items;
    friend bool operator==(const FrozenSet&, const FrozenSet&) = default;
};
struct NamedTuple {
    std::string type_name;
    std::vector<std::string> field_names;
    std::vector<NodeId> values;
    friend bool operator==(const NamedTuple&, const NamedTuple&) = default;
};
struct Dict {
    std::vector<NodePair> pairs;
    friend bool operator==(const Dict&, const Dict&) = default;
};
// The largest kind keeps its record behind one owned pointer, so that it does not widen every
// node of the arena. Copies duplicate the record.
struct ClassType {
    std::unique_ptr<ClassTypeRecord> record;

    ClassType() : record(std::make_unique<ClassTypeRecord>()) {}
    explicit ClassType(ClassTypeRecord r)
        : record(std::make_unique<ClassTypeRecord>(std::move(r))) {}
    ClassType(const ClassType& other) : record(std::make_unique<ClassTypeRecord>(*other.record)) {}
    ClassType(ClassType&&) noexcept = default;
    ClassType& operator=(const ClassType& other) {
        record = std::make_unique<ClassTypeRecord>(*other.record);
        return *this;
    }
    ClassType& operator=(ClassType&&) noexcept = default;
    friend bool operator==(const ClassType& a, const ClassType& b) {
        return *a.record == *b.record;
    }
};
struct ClassInstance {
    NodeId class_type = 0;
    Uuid instance_id{};
    std::vector<NodePair> attrs;
    friend bool operator==(const ClassInstance&, const ClassInstance&) = default;
};
struct Module {
    std::string name;
    Uuid id{};
    std::vector<NodePair> attrs;
    friend bool operator==(const Module&, const Module&) = default;
};
}  // namespace node

using OrvikNode =
    std::variant<node::Ellipsis, node::NotImplemented, node::None, node::Bool, node::Int,
                 node::BigInt, node::Float, node::Complex, node::String, node::Bytes, node::Date,
                 node::DateTime, node::Time, node::TimeDelta, node::TimeZone, node::Decimal,
                 node::Exception, node::Type, node::BuiltinFunction, node::Path, node::FileHandle,
                 node::Function, node::Repr, node::Cycle, node::List, node::Tuple, node::Set,
                 node::FrozenSet, node::NamedTuple, node::Dict, node::ClassType,
                 node::ClassInstance, node::Module>;

enum class NodeKind : uint8_t {
    Ellipsis,
    NotImplemented,
    None,
    Bool,
    Int,
    BigInt,
    Float,
    Complex,
    String,
    Bytes,
    Date,
    DateTime,
    Time,
    TimeDelta,
    TimeZone,
    Decimal,
    Exception,
    Type,
    BuiltinFunction,
    Path,
    FileHandle,
    Function,
    Repr,
    Cycle,
    List,
    Tuple,
    Set,
    FrozenSet,
    NamedTuple,
    Dict,
    ClassType,
    ClassInstance,
    Module,
};
inline constexpr size_t kNodeKindCount = 33;
static_assert(std::variant_size_v<OrvikNode> == kNodeKindCount);

inline NodeKind node_kind(const OrvikNode& node) {
    return static_cast<NodeKind>(node.index());
}
// The kind's name ("ClassInstance"), as snapshots and debug forms write it.
std::string_view node_kind_name(NodeKind kind);

// Calls `f(id)` for every child id of a node, in the order the checks visit them: items, named
// tuple values, each pair's key then value, and for a class instance `class_type` first. With a
// mutable node, `f` receives the ids by reference and may renumber them.
template <class Node, class F>
requires std::is_same_v<std::remove_const_t<Node>, OrvikNode>
void for_each_child(Node& n, F&& f) {
    auto pairs = [&](auto& ps) {
        for (auto& p : ps) {
            f(p.key);
            f(p.value);
        }
    };
    switch (node_kind(n)) {
        case NodeKind::List:
            for (auto& id : std::get<node::List>(n).items)
                f(id);
            break;
        case NodeKind::Tuple:
            for (auto& id : std::get<node::Tuple>(n).items)
                f(id);
            break;
        case NodeKind::Set:
            for (auto& id : std::get<node::Set>(n).items)
                f(id);
            break;
        case NodeKind::FrozenSet:
            for (auto& id : std::get<node::FrozenSet>(n).items)
                f(id);
            break;
        case NodeKind::NamedTuple:
            for (auto& id : std::get<node::NamedTuple>(n).values)
                f(id);
            break;
        case NodeKind::Dict:
            pairs(std::get<node::Dict>(n).pairs);
            break;
        case NodeKind::ClassType:
            pairs(std::get<node::ClassType>(n).record->attrs);
            break;
        case NodeKind::ClassInstance: {
            auto& inst = std::get<node::ClassInstance>(n);
            f(inst.class_type);
            pairs(inst.attrs);
            break;
        }
        case NodeKind::Module:
            pairs(std::get<node::Module>(n).attrs);
            break;
        default:
            break;
    }
}

// The attribute pairs of a `ClassType`, `ClassInstance` or `Module` node; nothing for others.
const std::vector<NodePair>* node_attrs(const OrvikNode& n);

// The Python type name of a `FileHandle` of the given mode.
std::string_view file_handle_type_name(FileMode mode);

class GraphError {
  public:
    enum class Kind : uint8_t {
        ChildNotBelow,       // node, child
        NotAClassType,       // node
        RootOutOfRange,      // root, node count
        TooManyTupleValues,  // node, values, field names
        AttrKeyNotString,    // node, key node
    };
    static GraphError child_not_below(uint64_t node, uint64_t child) {
        return GraphError(Kind::ChildNotBelow, node, child, 0);
    }
    static GraphError not_a_class_type(uint64_t node) {
        return GraphError(Kind::NotAClassType, node, 0, 0);
    }
    static GraphError root_out_of_range(uint64_t root, uint64_t count) {
        return GraphError(Kind::RootOutOfRange, root, count, 0);
    }
    static GraphError too_many_tuple_values(uint64_t node, uint64_t values, uint64_t fields) {
        return GraphError(Kind::TooManyTupleValues, node, values, fields);
    }
    static GraphError attr_key_not_string(uint64_t node, uint64_t key) {
        return GraphError(Kind::AttrKeyNotString, node, key, 0);
    }

    Kind kind() const { return kind_; }
    std::string message() const;
    friend bool operator==(const GraphError&, const GraphError&) = default;

  private:
    GraphError(Kind kind, uint64_t a, uint64_t b, uint64_t c) : kind_(kind), a_(a), b_(b), c_(c) {}
    Kind kind_;
    uint64_t a_, b_, c_;
};

class OrvikGraph;

// A view of one node of a graph.
class NodeRef {
  public:
    NodeRef(const OrvikGraph& graph, NodeId id);
    const OrvikGraph& graph() const { return *graph_; }
    NodeId id() const { return id_; }
    const OrvikNode& node() const;
    NodeKind kind() const { return node_kind(node()); }
    // For `Dict`, `ClassType`, `ClassInstance` and `Module` nodes, the stored pairs (dict entries
    // or attributes) in order, as key and value views; nothing for every other kind.
    std::optional<std::vector<std::pair<NodeRef, NodeRef>>> items() const;

  private:
    const OrvikGraph* graph_;
    NodeId id_;
};

class OrvikGraph {
  public:
    OrvikGraph() = default;
    OrvikGraph(OrvikGraph&&) noexcept = default;
    OrvikGraph& operator=(OrvikGraph&&) noexcept = default;
    // Graphs are handed on whole; a copy is made on purpose with `clone`.
    OrvikGraph(const OrvikGraph&) = delete;
    OrvikGraph& operator=(const OrvikGraph&) = delete;
    OrvikGraph clone() const;

    // The node check for a node that is to receive id `new_id`, given the nodes below it.
    static std::expected<void, GraphError> check_node(std::span<const OrvikNode> existing,
                                                      const OrvikNode& node, uint64_t new_id);

    // Appends a node built inside the worker; a node that fails the check stops the worker with
    // "invalid node pushed onto a OrvikGraph: " and the error's message.
    NodeId push(OrvikNode node);
    void reserve(size_t count) { nodes_.reserve(count); }

    // Takes nodes that arrived from outside: checks node i against nodes 0 to i-1 in order and
    // stops at the first failure, releasing every node.
    static std::expected<OrvikGraph, GraphError> from_nodes(std::vector<OrvikNode> nodes);

    // A graph of exactly one node, which is its root (id 0).
    static std::pair<OrvikGraph, NodeId> single(OrvikNode node);

    // Copies every node reachable from `root` of `source` onto the end of `destination`,
    // children first, and returns the id of the root's copy. `root` must be below the source's
    // node count.
    static NodeId copy_subgraph(const OrvikGraph& source, NodeId root, OrvikGraph& destination);

    // Hands the nodes on (to be written out or re-checked elsewhere); the graph is left empty.
    std::vector<OrvikNode> into_nodes() && { return std::move(nodes_); }

    size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    std::span<const OrvikNode> nodes() const { return nodes_; }
    const OrvikNode& operator[](NodeId id) const;
    NodeRef ref(NodeId id) const { return NodeRef(*this, id); }

    // The Python type name of node `id` (which must be below the node count).
    std::string_view type_name(NodeId id) const;

    friend bool operator==(const OrvikGraph& a, const OrvikGraph& b) {
        return a.nodes_ == b.nodes_;
    }

  private:
    explicit OrvikGraph(std::vector<OrvikNode> nodes) : nodes_(std::move(nodes)) {}
    std::vector<OrvikNode> nodes_;
};

// Checks `id` against the node count of `graph`.
std::expected<void, GraphError> check_root(const OrvikGraph& graph, NodeId id);

// A graph with the node that matters.
struct GraphValue {
    OrvikGraph graph;
    NodeId root = 0;

    static std::expected<GraphValue, GraphError> make(OrvikGraph graph, NodeId root);
    NodeRef root_ref() const { return graph.ref(root); }
};

// The arguments of a call: positional argument nodes in order, and keyword pairs (the node of the
// keyword's name, the node of its value).
struct GraphArgs {
    OrvikGraph graph;
    std::vector<NodeId> arg_ids;
    std::vector<NodePair> kwarg_ids;

    // Checks every id of `arg_ids` in order, then both ids of every keyword pair, key first.
    static std::expected<GraphArgs, GraphError> make(OrvikGraph graph, std::vector<NodeId> arg_ids,
                                                     std::vector<NodePair> kwarg_ids);
};

// Named values (the inputs of a feed): a name and a node for each.
struct NamedValues {
    OrvikGraph graph;
    std::vector<std::pair<std::string, NodeId>> entries;

    static std::expected<NamedValues, GraphError> make(
        OrvikGraph graph, std::vector<std::pair<std::string, NodeId>> entries);
};

}  // namespace orvik::types
