// Node numbering: source order, consecutive subtrees, the table, and string-annotation ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;

using R = TreeBuilder;

// Checks the numbering contract over a whole tree: every node holds its position in the walk
// (so a subtree's ordinals run from its root's up without a gap), its first child the next
// ordinal, and the table gives each node back. Returns the number of nodes checked.
size_t check_numbered(const RootModule& module, const NodeTable& table) {
    struct Check {
        explicit Check(const NodeTable& t) : table(t) {}
        const NodeTable& table;
        uint32_t expected = 0;
        size_t failures = 0;
        TraversalSignal enter(AnyNodeRef node) {
            NodeIndex index = node.node_index().load();
            if (index.is_none() || index.ordinal() != expected) {
                ++failures;
                return TraversalSignal::Skip;
            }
            if (!table.node_by_index(index).node().is_same(node)) ++failures;
            bool first = true;
            for_each_source_child(node, [&](AnyNodeRef child) {
                if (first && child.node_index().load() != NodeIndex::from_ordinal(expected + 1)) ++failures;
                first = false;
            });
            ++expected;
            return TraversalSignal::Traverse;
        }
        void leave(AnyNodeRef) {}
    } check(table);
    walk_body(check, module.body);
    EXPECT_EQ(check.failures, 0u);
    EXPECT_EQ(check.expected, table.size());
    return check.expected;
}

TEST(NodeNumbering, CallChildrenInSourceOrder) {
    Arena arena;
    TreeBuilder b(arena);
    // f(a, k=b)
    ExprName* f = b.name_at("f", R::at(0, 1));
    ExprName* a = b.name_at("a", R::at(2, 3));
    ExprName* v = b.name_at("b", R::at(7, 8));
    auto* call = arena.make<ExprCall>(
        R::at(0, 9), f, Arguments(R::at(1, 9), b.list<Expr>({a}), b.list({Keyword(R::at(5, 8), Option<Identifier>(b.ident("k", R::at(5, 6))), v)})));
    auto* stmt = arena.make<StmtExpr>(R::at(0, 9), call);
    auto* module = arena.make<RootModule>(R::at(0, 9), b.list<Stmt>({stmt}));
    NodeTable table = number_module(*module);
    const Keyword& keyword = call->arguments.keywords[0];
    const Node* expected[] = {stmt, call, f, &call->arguments, a, &keyword, &*keyword.arg, v};
    ASSERT_EQ(table.size(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(expected[i]->node_index().load(), NodeIndex::from_ordinal(i)) << i;
        EXPECT_TRUE(table.node_by_index(NodeIndex::from_ordinal(i)).node().is_same(expected[i]));
    }
    EXPECT_TRUE(module->node_index().load().is_none());
    EXPECT_EQ(debug_string(AnyNodeRef(stmt)).substr(0, 37), "StmtExpr { node_index: NodeIndex(1), ");
    EXPECT_EQ(table.node_by_index(NodeIndex::from_ordinal(1)).family(), 2);  // an expression
    EXPECT_EQ(table.node_by_index(NodeIndex::from_ordinal(3)).family(), 11);  // Arguments
}

TEST(NodeNumbering, EveryNodeOfTheSampleTreeConsecutively) {
    Arena arena;
    TreeBuilder b(arena);
    Root root = testing::build_every_kind(b);
    const auto* module = root.as<RootModule>();
    NodeTable table = number_module(*module);
    EXPECT_GT(check_numbered(*module, table), 200u);
    // The format spec is not entered and keeps no index; its elements are numbered.
    struct Specs {
        int specs = 0;
        TraversalSignal enter(AnyNodeRef node) {
            if (const auto* field = node.dyn<InterpolatedElement>(); field && field->format_spec) {
                ++specs;
                EXPECT_TRUE(field->format_spec->node_index().load().is_none());
                for (InterpolatedSegment e : field->format_spec->elements) EXPECT_FALSE(e.node_index().is_none());
            }
            return TraversalSignal::Traverse;
        }
        void leave(AnyNodeRef) {}
    } specs;
    walk_body(specs, module->body);
    EXPECT_GT(specs.specs, 0);
    // The same tree numbered again gets the same indices.
    NodeTable again = number_module(*module);
    EXPECT_EQ(again.size(), table.size());
    check_numbered(*module, again);
}

TEST(NodeNumbering, AnEmptyModuleHasAnEmptyTable) {
    Arena arena;
    auto* module = arena.make<RootModule>(R::at(0, 0), Span<Stmt>());
    EXPECT_TRUE(number_module(*module).empty());
}

TEST(NodeNumberingDeathTest, LookupsOfNoneOrPastTheTableStop) {
    Arena arena;
    TreeBuilder b(arena);
    auto* module = arena.make<RootModule>(R::at(0, 4), b.list<Stmt>({b.pass()}));
    NodeTable table = number_module(*module);
    EXPECT_EXIT(table.node_by_index(NodeIndex::NONE), ::testing::ExitedWithCode(101),
                "attempted to access uninitialized `NodeIndex`");
    EXPECT_EXIT(table.node_by_index(NodeIndex::from_ordinal(1)), ::testing::ExitedWithCode(101),
                "index out of bounds: the len is 1 but the index is 1");
}

TEST(AnnotationNumbering, SubRangesOfTheHost) {
    using E = AnnotationNumberingError;
    struct Case {
        uint32_t host_ordinal;
        std::expected<OrdinalRange, E> expected;
    };
    const Case cases[] = {
        {0, OrdinalRange{0x40000000, 0x400000FF}},
        {1, OrdinalRange{0x40000100, 0x400001FF}},
        {(1u << 22) - 1, OrdinalRange{0x7FFFFF00, 0x7FFFFFFF}},
        {1u << 22, std::unexpected(E::FileTooLong)},
        {1u << 24, std::unexpected(E::FileTooLong)},  // 256 p wraps to 0 in 32 bits
        {0x3FFFFFFF, std::unexpected(E::FileTooLong)},
        {0x40000000, OrdinalRange{0x80000000, 0x80000007}},
        {0x40000000 + (1u << 27) - 1, OrdinalRange{0xBFFFFFF8, 0xBFFFFFFF}},
        {0x40000000 + (1u << 27), std::unexpected(E::NestedFileTooLong)},
        {0x40000000 + (1u << 29), std::unexpected(E::NestedFileTooLong)},  // 8 (p - 2^30) wraps
        {0x80000000, std::unexpected(E::TooManyLevels)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(string_annotation_ordinals(NodeIndex::from_ordinal(c.host_ordinal)), c.expected) << c.host_ordinal;
    EXPECT_EQ(string_annotation_ordinals(NodeIndex::NONE), std::unexpected(E::HostWithoutIndex));
    EXPECT_EQ(message(E::FileTooLong),
              "File too long for string annotations; either break up the file or don't use string annotations");
}

TEST(AnnotationNumbering, NumbersInTheSubRangeAndReportsOverflow) {
    Arena arena;
    TreeBuilder b(arena);
    auto sum = [&](int terms) {
        Expr e = b.name("a");
        for (int i = 1; i < terms; ++i) e = b.binop(e, BinaryOperator::Add, b.name("a"));
        return e;
    };
    Expr small = sum(2);  // three nodes
    ASSERT_TRUE(number_string_annotation(small, NodeIndex::from_ordinal(2)).has_value());
    EXPECT_EQ(small.node_index(), NodeIndex::from_ordinal(0x40000200));
    EXPECT_EQ(small.as<ExprBinOp>()->right.node_index(), NodeIndex::from_ordinal(0x40000202));

    Expr big = sum(129);  // 257 nodes: one more than the range
    EXPECT_EQ(number_string_annotation(big, NodeIndex::from_ordinal(0)),
              std::unexpected(AnnotationNumberingError::TooLong));
    EXPECT_EQ(big.node_index(), NodeIndex::from_ordinal(0x40000000));
    EXPECT_TRUE(big.as<ExprBinOp>()->right.node_index().is_none());  // the last node walked

    Expr nested = sum(5);  // nine nodes in a range of eight
    EXPECT_EQ(number_string_annotation(nested, NodeIndex::from_ordinal(0x40000001)),
              std::unexpected(AnnotationNumberingError::NestedTooLong));
    EXPECT_EQ(nested.node_index(), NodeIndex::from_ordinal(0x80000008));
}

}  // namespace
}  // namespace yarl::ast
