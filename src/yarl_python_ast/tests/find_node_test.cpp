// The covering-node search over small trees with real source ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;

using R = TreeBuilder;

std::vector<std::string> kinds(const CoveringPath& path) {
    std::vector<std::string> out;
    for (AnyNodeRef n : path.nodes()) out.emplace_back(kind_name(n.kind()));
    return out;
}

// x.y
struct Attribute {
    Arena arena;
    TreeBuilder b{arena};
    ExprAttribute* attr = arena.make<ExprAttribute>(R::at(0, 3), b.name_at("x", R::at(0, 1)), b.ident("y", R::at(2, 3)),
                                                    ExpressionContext::Load);
    RootModule* module = arena.make<RootModule>(R::at(0, 3), b.list<Stmt>({arena.make<StmtExpr>(R::at(0, 3), attr)}));
};

TEST(CoveringNode, DescendsThroughTheFirstCoveringChild) {
    Attribute t;
    using K = std::vector<std::string>;
    struct Case {
        TextRange target;
        K path;
    };
    const Case cases[] = {
        // Between x and the dot: the name's range ends there and contains the empty range.
        {R::at(1, 1), {"RootModule", "StmtExpr", "ExprAttribute", "ExprName"}},
        {R::at(2, 3), {"RootModule", "StmtExpr", "ExprAttribute", "Identifier"}},
        {R::at(2, 2), {"RootModule", "StmtExpr", "ExprAttribute", "Identifier"}},
        // The whole range: every node along the first chain with that range.
        {R::at(0, 3), {"RootModule", "StmtExpr", "ExprAttribute"}},
        // The dot alone lies in no child of the attribute.
        {R::at(1, 2), {"RootModule", "StmtExpr", "ExprAttribute"}},
    };
    for (const Case& c : cases) {
        CoveringPath path = find_covering_node(t.module, c.target);
        EXPECT_EQ(kinds(path), c.path) << c.target.start().raw << ".." << c.target.end().raw;
        EXPECT_TRUE(path.nodes().front().is_same(t.module));
        for (AnyNodeRef n : path.nodes()) EXPECT_TRUE(n.range().contains_range(c.target));
        ASSERT_TRUE(path.parent().has_value());
        EXPECT_TRUE(path.parent()->is_same(path.nodes()[path.nodes().size() - 2]));
    }
}

TEST(CoveringNode, NamesOfDefinitionsAreNodesToo) {
    Arena arena;
    TreeBuilder b(arena);
    // def fn(): pass
    auto* params = arena.make<Parameters>(R::at(6, 8), Span<ParameterWithDefault>(), Span<ParameterWithDefault>(),
                                          Option<Box<Parameter>>(), Span<ParameterWithDefault>(), Option<Box<Parameter>>());
    auto* def = arena.make<StmtFunctionDef>(R::at(0, 14), false, Span<Decorator>(), b.ident("fn", R::at(4, 6)),
                                            Option<Box<TypeParams>>(), Box<Parameters>(params), Option<Expr>(),
                                            b.list<Stmt>({arena.make<StmtPass>(R::at(10, 14))}));
    auto* module = arena.make<RootModule>(R::at(0, 14), b.list<Stmt>({def}));
    CoveringPath path = find_covering_node(module, R::at(5, 5));
    EXPECT_EQ(kinds(path), (std::vector<std::string>{"RootModule", "StmtFunctionDef", "Identifier"}));
    // At 6 the name ends and the parameters start: the earlier sibling wins.
    EXPECT_EQ(path.covering_node().kind(), find_covering_node(module, R::at(6, 6)).covering_node().kind());
    EXPECT_EQ(kinds(find_covering_node(module, R::at(7, 7))),
              (std::vector<std::string>{"RootModule", "StmtFunctionDef", "Parameters"}));
}

TEST(CoveringNode, ATargetInNoChildGivesTheRootAlone) {
    Arena arena;
    TreeBuilder b(arena);
    // a, a blank line, b
    auto* module = arena.make<RootModule>(R::at(0, 4), b.list<Stmt>({arena.make<StmtExpr>(R::at(0, 1), b.name_at("a", R::at(0, 1))),
                                                                  arena.make<StmtExpr>(R::at(3, 4), b.name_at("b", R::at(3, 4)))}));
    CoveringPath path = find_covering_node(module, R::at(2, 2));
    EXPECT_EQ(path.nodes().size(), 1u);
    EXPECT_FALSE(path.parent().has_value());
    EXPECT_TRUE(path.covering_node().is_same(module));
}

TEST(CoveringNodeDeathTest, TargetsOutsideTheRootStop) {
    Attribute t;
    EXPECT_EXIT(find_covering_node(t.attr, R::at(0, 4)), ::testing::ExitedWithCode(101), "Range is not contained within root");
    EXPECT_EXIT(find_covering_node(t.attr->value, R::at(0, 2)), ::testing::ExitedWithCode(101),
                "Range is not contained within root");
}

}  // namespace
}  // namespace yarl::ast
