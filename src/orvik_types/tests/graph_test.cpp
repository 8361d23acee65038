#include "orvik_types/graph.h"

#include <gtest/gtest.h>

namespace {

using namespace orvik::types;

OrvikNode int_node(int64_t v) {
    return node::Int{v};
}
OrvikNode str_node(std::string s) {
    return node::String{std::move(s)};
}
OrvikNode list_node(std::vector<NodeId> items) {
    return node::List{std::move(items)};
}

OrvikNode class_type(std::string name, std::vector<NodePair> attrs = {}) {
    ClassTypeRecord r;
    r.name = std::move(name);
    r.id[0] = 7;
    r.attrs = std::move(attrs);
    r.eq = EqMode{EqMode::Kind::Fields, {"x", "y"}};
    return node::ClassType{std::move(r)};
}

OrvikNode instance(NodeId cls, std::vector<NodePair> attrs = {}) {
    node::ClassInstance inst;
    inst.class_type = cls;
    inst.instance_id[15] = 1;
    inst.attrs = std::move(attrs);
    return inst;
}

std::vector<OrvikNode> nodes_of(std::initializer_list<OrvikNode> list) {
    return list;
}

struct RefusalCase {
    const char* what;
    std::vector<OrvikNode> nodes;
    std::string message;
};

TEST(GraphFromNodes, RefusesBrokenInvariantsWithTheirMessages) {
    node::NamedTuple point{"Point", {"x"}, {0, 0}};
    std::vector<RefusalCase> cases = {
        {"a list naming itself", nodes_of({int_node(1), list_node({1})}),
         "value node 1 references node 1, which is not below it"},
        {"a list naming a later node", nodes_of({list_node({0 + 2}), int_node(1), int_node(2)}),
         "value node 0 references node 2, which is not below it"},
        {"a dict value after a good key", nodes_of({str_node("k"), node::Dict{{{0, 0}, {0, 5}}}}),
         "value node 1 references node 5, which is not below it"},
        {"an instance of a builtin type",
         nodes_of({node::Type{GraphBuiltinType(GraphBuiltinKind::Int)}, instance(0)}),
         "class instance node 1 does not point at a class type"},
        {"an instance whose class is above it: id order first",
         nodes_of({int_node(0), instance(3)}),
         "value node 1 references node 3, which is not below it"},
        {"an instance's class is checked before its attributes",
         nodes_of({int_node(0), instance(0, {{0, 9}})}),
         "value node 1 references node 9, which is not below it"},
        {"a named tuple with more values than field names", nodes_of({int_node(1), point}),
         "named tuple node 1 has 2 values for 1 field names"},
        {"a class attribute keyed by an int", nodes_of({int_node(1), class_type("C", {{0, 0}})}),
         "value node 1 has attribute key node 0, which is not a string"},
        {"an instance attribute keyed by a path",
         nodes_of({class_type("C"), node::Path{"p"}, int_node(1), instance(0, {{1, 2}})}),
         "value node 3 has attribute key node 1, which is not a string"},
        {"a module attribute keyed by a bytes node",
         nodes_of({node::Bytes{"k"}, node::Module{"m", {}, {{0, 0}}}}),
         "value node 1 has attribute key node 0, which is not a string"},
    };
    for (auto& c : cases) {
        auto result = OrvikGraph::from_nodes(std::move(c.nodes));
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().message(), c.message) << c.what;
    }
}

TEST(GraphFromNodes, AcceptsSharingEmptyContainersAndFewerTupleValues) {
    auto graph = OrvikGraph::from_nodes(nodes_of({
        int_node(5),
        list_node({0}),
        list_node({0}),  // two lists naming the same child
        node::Dict{},
        list_node({}),
        class_type("Point"),
        str_node("x"),
        instance(5, {{6, 0}}),
        node::NamedTuple{"P", {"a", "b"}, {0}},
        node::Module{"m", {}, {}},
    }));
    ASSERT_TRUE(graph.has_value());
    EXPECT_EQ(graph->size(), 10u);
}

TEST(GraphFromNodes, StopsAtTheFirstBadNodeAndKeepsNothing) {
    std::vector<OrvikNode> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.push_back(int_node(i));
    nodes.push_back(list_node({4, 6}));
    nodes.push_back(list_node({9}));
    auto result = OrvikGraph::from_nodes(std::move(nodes));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GraphError::child_not_below(5, 6));
}

TEST(GraphRootedForms, RootsAreCheckedAgainstTheNodeCount) {
    auto empty = GraphValue::make(OrvikGraph(), 0);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message(), "value root 0 is out of range for an arena of 0 nodes");

    auto [graph, root] = OrvikGraph::single(node::None{});
    EXPECT_EQ(root, 0u);
    EXPECT_TRUE(GraphValue::make(graph.clone(), 0).has_value());

    auto args = GraphArgs::make(graph.clone(), {0, 0}, {{0, 1}});
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error(), GraphError::root_out_of_range(1, 1));
    auto positional_first = GraphArgs::make(graph.clone(), {3}, {{2, 1}});
    EXPECT_EQ(positional_first.error(), GraphError::root_out_of_range(3, 1));

    auto named = NamedValues::make(graph.clone(), {{"a", 0}, {"b", 5}, {"c", 7}});
    ASSERT_FALSE(named.has_value());
    EXPECT_EQ(named.error(), GraphError::root_out_of_range(5, 1));
}

TEST(GraphTypeName, FollowsTheKindTable) {
    OrvikGraph g;
    struct Case {
        OrvikNode node;
        std::string_view name;
    };
    std::vector<Case> cases = {
        {node::Ellipsis{}, "ellipsis"},
        {node::NotImplemented{}, "NotImplementedType"},
        {node::None{}, "NoneType"},
        {node::Int{1}, "int"},
        {node::BigInt{BigInt::from_decimal("123456789012345678901234567890")}, "int"},
        {node::Complex{1, 2}, "complex"},
        {node::Type{GraphBuiltinType(GraphBuiltinKind::Dict)}, "type"},
        {class_type("Point"), "type"},
        {node::Decimal{"1.5"}, "Decimal"},
        {node::Exception{ExcType::KeyError, std::nullopt}, "Exception"},
        {node::Path{"/x"}, "PosixPath"},
        {node::FileHandle{"/f", {FileModeKind::Read, false}, 0}, "TextIOWrapper"},
        {node::FileHandle{"/f", {FileModeKind::AppendUpdate, false}, 0}, "TextIOWrapper"},
        {node::FileHandle{"/f", {FileModeKind::Read, true}, 0}, "BufferedReader"},
        {node::FileHandle{"/f", {FileModeKind::Append, true}, 0}, "BufferedWriter"},
        {node::FileHandle{"/f", {FileModeKind::WriteUpdate, true}, 0}, "BufferedRandom"},
        {node::Repr{"<x>"}, "repr"},
        {node::Cycle{"[...]"}, "cycle"},
        {node::NamedTuple{}, "namedtuple"},
        {node::FrozenSet{}, "frozenset"},
        {node::Module{}, "module"},
    };
    std::vector<std::string_view> expected;
    for (auto& c : cases) {
        g.push(std::move(c.node));
        expected.push_back(c.name);
    }
    for (NodeId i = 0; i < expected.size(); ++i)
        EXPECT_EQ(g.type_name(i), expected[i]) << i;

    NodeId cls = g.push(class_type("Point"));
    NodeId inst = g.push(instance(cls));
    EXPECT_EQ(g.type_name(inst), "Point");
}

TEST(GraphItems, ViewsPairsOfDictsAndAttributeTables) {
    OrvikGraph g;
    NodeId k = g.push(str_node("k"));
    NodeId v = g.push(int_node(1));
    NodeId d = g.push(node::Dict{{{k, v}, {v, k}}});
    NodeId cls = g.push(class_type("C", {{k, d}}));
    NodeId i = g.push(list_node({v}));

    auto dict_items = g.ref(d).items();
    ASSERT_TRUE(dict_items.has_value());
    ASSERT_EQ(dict_items->size(), 2u);
    EXPECT_EQ((*dict_items)[1].first.id(), v);
    EXPECT_EQ((*dict_items)[1].second.id(), k);
    auto attrs = g.ref(cls).items();
    ASSERT_TRUE(attrs.has_value());
    EXPECT_EQ((*attrs)[0].second.kind(), NodeKind::Dict);
    EXPECT_FALSE(g.ref(i).items().has_value());
}

TEST(GraphPushDeathTest, BrokenInvariantsStopTheWorker) {
    EXPECT_EXIT(
        {
            OrvikGraph g;
            g.push(list_node({0}));
        },
        ::testing::ExitedWithCode(101),
        "invalid node pushed onto a OrvikGraph: value node 0 references node 0, which is not "
        "below it");
    EXPECT_EXIT(
        {
            OrvikGraph g;
            g.push(int_node(1));
            (void)g.ref(1);
        },
        ::testing::ExitedWithCode(101), "node id 1 is out of range");
}

// copy_subgraph ------------------------------------------------------------------------------

TEST(GraphCopy, LeafRootCopiesOneNodeAfterTheDestination) {
    OrvikGraph src;
    src.push(int_node(1));
    src.push(str_node("s"));
    OrvikGraph dst;
    dst.push(node::None{});
    dst.push(node::None{});
    EXPECT_EQ(OrvikGraph::copy_subgraph(src, 1, dst), 2u);
    ASSERT_EQ(dst.size(), 3u);
    EXPECT_EQ(dst[2], OrvikNode(str_node("s")));
}

TEST(GraphCopy, LeavesUnreachedWindowNodesOut) {
    OrvikGraph src;
    src.push(int_node(1));
    src.push(int_node(2));
    src.push(list_node({0}));
    src.push(list_node({1}));
    OrvikGraph dst;
    EXPECT_EQ(OrvikGraph::copy_subgraph(src, 3, dst), 1u);
    ASSERT_EQ(dst.size(), 2u);
    EXPECT_EQ(dst[0], OrvikNode(int_node(2)));
    EXPECT_EQ(dst[1], OrvikNode(list_node({0})));
}

TEST(GraphCopy, KeepsSharingAndOrder) {
    OrvikGraph src;
    src.push(int_node(1));
    src.push(list_node({0}));
    src.push(node::Tuple{{0, 1}});
    OrvikGraph dst;
    EXPECT_EQ(OrvikGraph::copy_subgraph(src, 2, dst), 2u);
    EXPECT_EQ(dst, src);

    OrvikGraph src2;
    src2.push(str_node("same"));
    src2.push(node::Dict{{{0, 0}}});
    OrvikGraph dst2;
    EXPECT_EQ(OrvikGraph::copy_subgraph(src2, 1, dst2), 1u);
    EXPECT_EQ(dst2, src2);
}

TEST(GraphCopy, InstanceBringsItsClassAndRenumbersIt) {
    OrvikGraph src;
    src.push(int_node(99));               // 0: not reached
    src.push(str_node("x"));              // 1
    src.push(class_type("P", {{1, 1}}));  // 2
    src.push(int_node(3));                // 3
    src.push(instance(2, {{1, 3}}));      // 4
    OrvikGraph dst;
    for (int i = 0; i < 5; ++i)
        dst.push(node::None{});
    NodeId root = OrvikGraph::copy_subgraph(src, 4, dst);
    // four nodes reached, numbered from 5 on
    EXPECT_EQ(root, 5u + 4 - 1);
    ASSERT_EQ(dst.size(), 9u);
    const auto& inst = std::get<node::ClassInstance>(dst[root]);
    EXPECT_EQ(inst.class_type, 6u);
    EXPECT_EQ(inst.attrs, (std::vector<NodePair>{{5, 7}}));
    const auto& cls = std::get<node::ClassType>(dst[6]);
    EXPECT_EQ(cls.record->name, "P");
    EXPECT_EQ(cls.record->eq.fields, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(cls.record->attrs, (std::vector<NodePair>{{5, 5}}));
    EXPECT_EQ(inst.instance_id, std::get<node::ClassInstance>(src[4]).instance_id);
    // the copy owns its record
    EXPECT_NE(cls.record.get(), std::get<node::ClassType>(src[2]).record.get());
    EXPECT_EQ(dst.type_name(root), "P");
}

TEST(GraphCopy, CopyPassesTheChecksOfAFreshGraph) {
    // A deep, shared structure copied from a root in the middle of a larger arena.
    OrvikGraph src;
    NodeId leaf = src.push(int_node(0));
    NodeId prev = leaf;
    for (int i = 0; i < 200; ++i) {
        src.push(str_node("noise"));
        prev = src.push(list_node({prev, leaf}));
    }
    NodeId mid = prev;
    src.push(list_node({mid}));
    OrvikGraph dst;
    NodeId root = OrvikGraph::copy_subgraph(src, mid, dst);
    EXPECT_EQ(dst.size(), 201u);
    EXPECT_EQ(root, 200u);
    std::vector<OrvikNode> copy(dst.nodes().begin(), dst.nodes().end());
    EXPECT_TRUE(OrvikGraph::from_nodes(std::move(copy)).has_value());
}

TEST(GraphCopyDeathTest, RootOutOfBoundsStops) {
    EXPECT_EXIT(
        {
            OrvikGraph src;
            OrvikGraph dst;
            OrvikGraph::copy_subgraph(src, 0, dst);
        },
        ::testing::ExitedWithCode(101), "index out of bounds: the len is 0 but the index is 0");
}

}  // namespace
