// Values across the boundary: heap values into graphs and graphs into heap values.
#include <gtest/gtest.h>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/object_bridge/bridge.h"
#include "orvik/object_bridge/export.h"
#include "orvik/object_bridge/import.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/run_state.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/set.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace {

using namespace orvik;
namespace node = types::node;
using types::OrvikNode;

struct Bridge {
    RunState state{"main.py", ResourceTracker(), 4096, 120};
    Heap& heap() { return state.heap; }

    ExportContext context(uint64_t depth_limit = 1000) {
        return ExportContext{state.heap, state.interns, depth_limit, nullptr};
    }
    Value list(std::vector<Value> items) {
        List l;
        l.extend_values(std::move(items));
        return heap().allocate_value(std::move(l));
    }
    // Exports a value (taken over) and lists its nodes.
    std::vector<OrvikNode> exported(Value v, uint64_t depth_limit = 1000) {
        auto graph = export_value(v, context(depth_limit));
        EXPECT_TRUE(graph.has_value());
        if (!graph) return {};
        EXPECT_EQ(graph->root + 1, graph->graph.size()) << "the root is pushed last";
        return std::move(graph->graph).into_nodes();
    }
};

TEST(Export, ImmediatesAndTexts) {
    Bridge r;
    types::BigInt big = types::BigInt::from_decimal("123456789012345678901234567890");
    struct Case {
        Value value;
        OrvikNode node;
    };
    const Case cases[] = {
        {Value::none(), node::None{}},
        {Value::ellipsis(), node::Ellipsis{}},
        {Value::not_implemented(), node::NotImplemented{}},
        {Value::boolean(true), node::Bool{true}},
        {Value::integer(-7), node::Int{-7}},
        {Value::floating(2.5), node::Float{2.5}},
        {str_value_from_slice("", r.heap()), node::String{""}},
        {str_value_from_slice("a", r.heap()), node::String{"a"}},
        {str_value_from_slice("inline", r.heap()), node::String{"inline"}},
        {str_value_from_slice("a text on the heap, longer than 15", r.heap()),
         node::String{"a text on the heap, longer than 15"}},
        {from_bigint(big, r.heap()), node::BigInt{big}},
        {r.heap().allocate_value(Complex{1.0, -2.0}), node::Complex{1.0, -2.0}},
        {builtin_function_value(types::Builtins::Len), node::BuiltinFunction{types::Builtins::Len}},
        {builtin_type_value(Type::List), node::Type{types::GraphBuiltinType(types::GraphBuiltinKind::List)}},
        {builtin_type_value(Type::DefaultDict), node::Type{types::GraphBuiltinType(types::GraphBuiltinKind::Dict)}},
    };
    for (const Case& c : cases) {
        const auto nodes = r.exported(c.value);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0], c.node) << types::node_kind_name(types::node_kind(c.node));
    }
    // An exception object keeps its type and message only.
    Exception exc;
    exc.exc.exc_type = types::ExcType::ValueError;
    exc.exc.arg = "bad";
    const auto nodes = r.exported(r.heap().allocate_value(std::move(exc)));
    EXPECT_EQ(nodes, (std::vector<OrvikNode>{node::Exception{types::ExcType::ValueError, "bad"}}));
    EXPECT_TRUE(r.heap().audit().empty());
}

TEST(Export, SharingCyclesAndDepth) {
    Bridge r;
    // The same inner list twice: one node, named twice.
    const Value inner = r.list({Value::integer(1)});
    const Value outer = r.list({inner, clone_value(inner, r.heap())});
    auto nodes = r.exported(outer);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2], OrvikNode(node::List{{1, 1}}));

    // A list holding itself: its item is a Cycle.
    const Value self = r.list({});
    r.heap().view(self).data<List>().extend_values({clone_value(self, r.heap())});
    nodes = r.exported(clone_value(self, r.heap()));
    EXPECT_EQ(nodes, (std::vector<OrvikNode>{node::Cycle{"[...]"}, node::List{{0}}}));
    // Break the cycle so the heap can be audited.
    Value held = r.heap().view(self).data<List>().items[0];
    r.heap().view(self).data<List>().items.clear();
    r.heap().release(held);
    r.heap().release(self);

    // A tuple reached again through a list inside it.
    const Value list = r.list({});
    const Value items[] = {list};
    const Value tuple = r.heap().allocate_value(Tuple(std::span<const Value>(items)));
    r.heap().view(list).data<List>().extend_values({clone_value(tuple, r.heap())});
    nodes = r.exported(clone_value(tuple, r.heap()));
    EXPECT_EQ(nodes, (std::vector<OrvikNode>{node::Cycle{"(...)"}, node::List{{0}}, node::Tuple{{1}}}));
    held = r.heap().view(list).data<List>().items[0];
    r.heap().view(list).data<List>().items.clear();
    r.heap().release(held);
    r.heap().release(tuple);

    // Depth counts from 0 per export: [[[1]]] with a limit of 2 keeps two levels.
    const Value deep = r.list({r.list({r.list({Value::integer(1)})})});
    nodes = r.exported(deep, 2);
    EXPECT_EQ(nodes, (std::vector<OrvikNode>{node::Repr{"<deeply nested>"}, node::List{{0}}, node::List{{1}}}));
    EXPECT_TRUE(r.heap().audit().empty());
}

TEST(Export, ReprFallback) {
    Bridge r;
    // Kinds without a node form are written as their repr; a failing repr is named in the text.
    struct Case {
        ExportReprFn repr;
        std::string text;
    };
    const Case cases[] = {
        {[](const Value&) -> std::expected<std::string, RunError> { return "<function f at 0x1>"; },
         "<function f at 0x1>"},
        {[](const Value&) -> std::expected<std::string, RunError> {
             return std::unexpected(RunError::exc(types::ExcType::ValueError, "no repr"));
         },
         "<function object, error on repr(): ValueError('no repr')>"},
        {[](const Value&) -> std::expected<std::string, RunError> {
             return std::unexpected(RunError::internal("broken"));
         },
         "<function object, error on repr(): broken>"},
    };
    for (const Case& c : cases) {
        ExportContext context = r.context();
        context.repr = c.repr;
        auto graph = export_value(Value::def_function(FunctionId(0)), context);
        ASSERT_TRUE(graph.has_value());
        EXPECT_EQ(graph->graph[graph->root], OrvikNode(node::Repr{c.text}));
    }
    // An uncatchable error of a repr ends the export with that error.
    ExportContext context = r.context();
    context.repr = [](const Value&) -> std::expected<std::string, RunError> {
        return std::unexpected(RunError::uncatchable(types::ExcType::TimeoutError, "feed time limit exceeded"));
    };
    auto graph = export_value(r.list({Value::def_function(FunctionId(0)), Value::integer(1)}), context);
    ASSERT_FALSE(graph.has_value());
    EXPECT_EQ(graph.error().exc_type(), types::ExcType::TimeoutError);
    EXPECT_TRUE(r.heap().audit().empty());
}

TEST(Import, NodesBecomeValues) {
    Bridge r;
    std::vector<OrvikNode> nodes = {
        node::String{"shared text that lives on the heap"},
        node::List{{0, 0}},
        node::Tuple{},
        node::BigInt{types::BigInt(5)},
        node::Tuple{{1, 2, 3}},
    };
    auto graph = types::OrvikGraph::from_nodes(std::move(nodes));
    ASSERT_TRUE(graph.has_value());
    auto values = import_object_graph(std::move(*graph), r.heap(), r.state.interns);
    ASSERT_TRUE(values.has_value());
    const auto& v = *values;
    // The list names one string object twice.
    const List& list = r.heap().view(v[1]).data<List>();
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_TRUE(same_bits(list.items[0], list.items[1]));
    EXPECT_TRUE(same_bits(list.items[0], v[0]));
    // The empty tuple is the shared one; a big integer that fits is an int.
    EXPECT_EQ(v[2].heap_id(), kEmptyTupleId);
    EXPECT_TRUE(v[3].is_int());
    EXPECT_EQ(v[3].as_int(), 5);
    // Importing back out gives the same graph.
    auto again = export_value(clone_value(v[4], r.heap()), r.context());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->graph.size(), 5u);
    for (const Value& value : v) r.heap().release(value);
    EXPECT_TRUE(r.heap().audit().empty());
}

TEST(Import, RefusedNodesReleaseEverything) {
    Bridge r;
    struct Case {
        OrvikNode refused;
        std::string message;
    };
    const Case cases[] = {
        {node::Repr{"<x>"}, "'Repr' is not a valid input value"},
        {node::Cycle{"[...]"}, "'Cycle' is not a valid input value"},
    };
    for (const Case& c : cases) {
        const uint64_t live = r.heap().live_count();
        // The refused node is referenced by nothing and still fails the whole import.
        std::vector<OrvikNode> nodes = {node::String{"made before the refusal, on the heap"}, node::List{{0}}, c.refused};
        auto graph = types::OrvikGraph::from_nodes(std::move(nodes));
        ASSERT_TRUE(graph.has_value());
        auto values = import_object_graph(std::move(*graph), r.heap(), r.state.interns);
        ASSERT_FALSE(values.has_value());
        EXPECT_EQ(values.error().message, c.message);
        EXPECT_EQ(r.heap().live_count(), live);
    }
    // A host function comes back as the one entry of its name and flag.
    auto function = [&](bool is_async) {
        auto g = types::OrvikGraph::single(node::Function{"fetch", std::nullopt, is_async});
        auto value = import_graph_value(types::GraphValue{std::move(g.first), 0}, r.heap(), r.state.interns);
        EXPECT_TRUE(value.has_value());
        return *value;
    };
    const Value plain = function(false);
    const Value plain_again = function(false);
    const Value async = function(true);
    EXPECT_TRUE(same_bits(plain, plain_again));
    EXPECT_FALSE(same_bits(plain, async));
    for (const Value& v : {plain, plain_again, async}) r.heap().release(v);
}

TEST(Import, HashedContainersThroughTheMachine) {
    Bridge r;
    Code code;
    VM vm({}, code, r.state.global_names, r.state.interns, r.heap());
    const ImportServices services = import_services_of(vm);
    std::vector<OrvikNode> nodes = {
        node::String{"k"}, node::Int{1}, node::Int{2},
        node::Dict{{{0, 1}, {0, 2}}},  // an equal key again: one entry, the later value
        node::Set{{1, 2, 1}},
        node::FrozenSet{{2}},
        node::NamedTuple{"Point", {"x", "y"}, {1}},
    };
    auto graph = types::OrvikGraph::from_nodes(std::vector<OrvikNode>(nodes.begin(), nodes.begin() + 6));
    ASSERT_TRUE(graph.has_value());
    auto values = import_object_graph(std::move(*graph), r.heap(), r.state.interns, &services);
    ASSERT_TRUE(values.has_value());
    const Dict& dict = r.heap().view((*values)[3]).data<Dict>();
    ASSERT_EQ(dict.table.entries.size(), 1u);
    EXPECT_EQ(dict.table.entries[0].value.as_int(), 2);
    EXPECT_EQ(r.heap().view((*values)[4]).data<Set>().table.entries.size(), 2u);
    EXPECT_EQ(r.heap().view((*values)[5]).kind(), HeapKind::FrozenSet);
    // Exported again, the dict keeps its one pair.
    auto back = export_value(clone_value((*values)[3], r.heap()), export_context_of(vm));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->graph[back->root], OrvikNode(node::Dict{{{0, 1}}}));
    for (const Value& v : *values) r.heap().release(v);

    struct Refusal {
        std::vector<OrvikNode> nodes;
        std::string message;
    };
    const Refusal refusals[] = {
        {{node::List{}, node::Dict{{{0, 0}}}}, "unhashable dict keys"},
        {{node::List{}, node::Set{{0}}}, "unhashable set element"},
        {{node::List{}, node::FrozenSet{{0}}}, "unhashable frozenset element"},
        {{node::Int{1}, node::NamedTuple{"P", {"x", "y"}, {0}}},
         "NamedTuple field_names and values must have the same length"},
    };
    for (const Refusal& c : refusals) {
        const uint64_t live = r.heap().live_count();
        auto g = types::OrvikGraph::from_nodes(c.nodes);
        ASSERT_TRUE(g.has_value());
        auto refused = import_object_graph(std::move(*g), r.heap(), r.state.interns, &services);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, c.message);
        EXPECT_EQ(r.heap().live_count(), live);
    }
    EXPECT_TRUE(r.heap().audit().empty());
}

TEST(Import, HostClassesKeepOneObjectPerIdentifier) {
    Bridge r;
    Code code;
    VM vm({}, code, r.state.global_names, r.state.interns, r.heap());
    const ImportServices services = import_services_of(vm);
    const types::Uuid class_id{1, 2, 3};
    const types::Uuid instance_id{9, 9};
    auto class_node = [&](std::string name, bool host, std::vector<types::NodePair> attrs) {
        types::ClassTypeRecord record;
        record.name = std::move(name);
        record.id = class_id;
        record.host_defined = host;
        record.attrs = std::move(attrs);
        return OrvikNode(node::ClassType{std::move(record)});
    };
    auto import_root = [&](std::vector<OrvikNode> nodes) -> std::expected<Value, GraphImportError> {
        auto graph = types::OrvikGraph::from_nodes(std::move(nodes));
        EXPECT_TRUE(graph.has_value());
        if (!graph) return std::unexpected(GraphImportError{graph.error().message(), std::nullopt});
        const types::NodeId root = static_cast<types::NodeId>(graph->size() - 1);
        return import_graph_value(types::GraphValue{std::move(*graph), root}, r.heap(), r.state.interns, &services);
    };
    auto instance_graph = [&](std::string class_name, std::vector<types::NodePair> class_attrs) {
        std::vector<OrvikNode> nodes = {node::String{"a"}, node::Int{1}, node::String{"b"}};
        nodes.push_back(class_node(std::move(class_name), true, std::move(class_attrs)));
        nodes.push_back(node::ClassInstance{3, instance_id, {{0, 1}}});
        return nodes;
    };
    auto first = import_root(instance_graph("P", {{0, 1}}));
    auto second = import_root(instance_graph("Q", {}));
    ASSERT_TRUE(first.has_value() && second.has_value());
    const HostClass& one = r.heap().view(*first).data<HostClass>();
    const HostClass& two = r.heap().view(*second).data<HostClass>();
    EXPECT_NE(first->heap_id(), second->heap_id()) << "each import makes a new instance";
    EXPECT_EQ(one.class_id, two.class_id) << "of the one class of that identifier";
    EXPECT_EQ(one.identity, instance_id);
    EXPECT_EQ(one.attrs.live_count(), 1u);
    const HostClassType& cls = r.heap().view(one.class_id).data<HostClassType>();
    EXPECT_EQ(cls.name.view(), "Q") << "the latest name";
    EXPECT_EQ(cls.attrs.live_count(), 1u) << "no attributes sent: the earlier ones stay";
    auto third = import_root(instance_graph("Q", {{0, 1}, {2, 1}}));
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(r.heap().view(one.class_id).data<HostClassType>().attrs.live_count(), 2u)
        << "sent attributes replace the stored ones";
    for (const Value& v : {*first, *second, *third}) r.heap().release(v);

    const uint64_t live = r.heap().live_count();
    auto gone = import_root({class_node("Gone", false, {})});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message,
              "sandbox class 'Gone' (id 01020300-0000-0000-0000-000000000000) no longer exists");
    EXPECT_EQ(r.heap().live_count(), live);
    EXPECT_TRUE(r.heap().audit().empty());
}

TEST(Import, LimitsMetWhileHashingPassThrough) {
    Bridge r;
    // A time limit met while a key is hashed is the import's error as it is, not "unhashable".
    ImportServices services;
    services.dict_set_item = [&r](Dict&, Value key, Value value) -> std::expected<void, RunError> {
        r.heap().release(key);
        r.heap().release(value);
        return std::unexpected(RunError::uncatchable(types::ExcType::TimeoutError, "feed time limit exceeded: 2ms > 1ms"));
    };
    auto g = types::OrvikGraph::from_nodes({node::Int{1}, node::Dict{{{0, 0}}}});
    ASSERT_TRUE(g.has_value());
    auto refused = import_object_graph(std::move(*g), r.heap(), r.state.interns, &services);
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(refused.error().limit.has_value());
    EXPECT_EQ(refused.error().limit->exc_type(), types::ExcType::TimeoutError);
    EXPECT_FALSE(refused.error().limit->is_catchable());
    // A catchable error there is the container's fixed message.
    services.dict_set_item = [&r](Dict&, Value key, Value value) -> std::expected<void, RunError> {
        r.heap().release(key);
        r.heap().release(value);
        return std::unexpected(RunError::exc(types::ExcType::TypeError, "unhashable type: 'list'"));
    };
    auto g2 = types::OrvikGraph::from_nodes({node::Int{1}, node::Dict{{{0, 0}}}});
    auto refused2 = import_object_graph(std::move(*g2), r.heap(), r.state.interns, &services);
    ASSERT_FALSE(refused2.has_value());
    EXPECT_FALSE(refused2.error().limit.has_value());
    EXPECT_EQ(refused2.error().message, "unhashable dict keys");
    EXPECT_TRUE(r.heap().audit().empty());
}

}  // namespace
