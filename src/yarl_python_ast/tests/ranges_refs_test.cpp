#include <gtest/gtest.h>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;
using R = TreeBuilder;

TEST(Ranges, CallRangeRunsFromItsStartToTheEndOfItsArguments) {
    Arena arena;
    TreeBuilder b(arena);
    // f(x) at 0..4: the call stores only its start.
    auto* call = arena.make<ExprCall>(R::at(0, 0), b.name_at("f", R::at(0, 1)),
                                      Arguments(R::at(1, 4), arena.copy_span<Expr>({b.name_at("x", R::at(2, 3))}),
                                                Span<Keyword>()));
    EXPECT_EQ(call->range(), R::at(0, 4));
    EXPECT_EQ(Expr(call).range(), R::at(0, 4));
    EXPECT_EQ(AnyNodeRef(call).range(), R::at(0, 4));
    EXPECT_EQ(static_cast<int>(AnyNodeRef(call).kind()), 43);
    // Changing the stored start changes only the start.
    call->set_start(TextSize(1));
    EXPECT_EQ(call->range(), R::at(1, 4));
    call->arguments.set_range(R::at(1, 9));
    EXPECT_EQ(call->range(), R::at(1, 9));
    // An empty call f() ends where its arguments end.
    auto* empty = arena.make<ExprCall>(R::at(5, 5), b.name_at("f", R::at(5, 6)),
                                       Arguments(R::at(6, 8), Span<Expr>(), Span<Keyword>()));
    EXPECT_EQ(empty->range(), R::at(5, 8));
    EXPECT_TRUE(empty->arguments.args.empty() && empty->arguments.keywords.empty());
}

TEST(RangesDeathTest, CallStartAfterItsArgumentsEndStops) {
    Arena arena;
    TreeBuilder b(arena);
    auto* call = arena.make<ExprCall>(R::at(7, 7), b.name_at("f", R::at(7, 8)),
                                      Arguments(R::at(2, 4), Span<Expr>(), Span<Keyword>()));
    EXPECT_EXIT((void)call->range(), ::testing::ExitedWithCode(101), "assertion failed: start.raw <= end.raw");
}

TEST(NodeRefs, KindsFollowTheFamilyOrders) {
    // A variant's position in its family plus the family's first kind gives its kind.
    Arena arena;
    TreeBuilder b(arena);
    struct Family {
        uint32_t first, count;
        std::string_view (*variant)(NodeKind);
        const char* first_variant;
    };
    for (const Family& f : {Family{0, 2, &Root::variant_name, "Module"}, Family{2, 25, &Stmt::variant_name, "FunctionDef"},
                            Family{27, 33, &Expr::variant_name, "BoolOp"},
                            Family{63, 8, &Pattern::variant_name, "MatchValue"},
                            Family{71, 3, &TypeParam::variant_name, "TypeVar"}}) {
        EXPECT_EQ(f.variant(NodeKind(f.first)), f.first_variant);
        for (uint32_t k = f.first; k < f.first + f.count; ++k) {
            // The node type's name is the family's prefix and the variant name.
            std::string_view kind = kind_name(NodeKind(k));
            EXPECT_TRUE(kind.ends_with(f.variant(NodeKind(k)))) << kind;
        }
    }
    EXPECT_EQ(kind_name(NodeKind::ExprCall), "ExprCall");
    EXPECT_EQ(static_cast<int>(NodeKind::ExprCall), 27 + 16);
    EXPECT_EQ(static_cast<int>(NodeKind::ExceptHandlerExceptHandler), 60);
    EXPECT_EQ(static_cast<int>(NodeKind::InterpolatedElement), 61);
    EXPECT_EQ(static_cast<int>(NodeKind::InterpolatedStringFormatSpec), 74);
    EXPECT_EQ(static_cast<int>(NodeKind::Identifier), 93);
    EXPECT_EQ(InterpolatedSegment::variant_name(NodeKind::InterpolatedElement), "Interpolation");
    EXPECT_EQ(FStringValuePart::variant_name(NodeKind::StringLiteral), "Literal");

    // A reference points at the node itself, and its holder is the node's.
    auto* name = b.name("x");
    Expr expr = name;
    AnyNodeRef ref(expr);
    EXPECT_EQ(ref.node(), name);
    EXPECT_EQ(&ref.node_index(), &name->node_index());
    ref.node_index().set(NodeIndex::from_ordinal(3));
    EXPECT_EQ(expr.node_index(), NodeIndex::from_ordinal(3));
    EXPECT_EQ(expr.as<ExprName>(), name);
    EXPECT_EQ(expr.dyn<ExprCall>(), nullptr);
}

TEST(NodeRefsDeathTest, WrongVariantStops) {
    Arena arena;
    TreeBuilder b(arena);
    Expr expr = b.name("x");
    EXPECT_EXIT((void)expr.as<ExprCall>(), ::testing::ExitedWithCode(101), "assertion failed");
    EXPECT_EXIT((void)Stmt::from_node(expr.node()), ::testing::ExitedWithCode(101), "assertion failed");
}

TEST(IndexedNodeRefs, FamiliesAndRanges) {
    struct Case {
        NodeKind kind;
        uint8_t family;
    };
    for (Case c : {Case{NodeKind::RootModule, 0}, Case{NodeKind::RootExpression, 0}, Case{NodeKind::StmtFunctionDef, 1},
                   Case{NodeKind::StmtIpyEscapeCommand, 1}, Case{NodeKind::ExprBoolOp, 2},
                   Case{NodeKind::ExprIpyEscapeCommand, 2}, Case{NodeKind::ExceptHandlerExceptHandler, 3},
                   Case{NodeKind::InterpolatedElement, 4}, Case{NodeKind::InterpolatedStringLiteralElement, 4},
                   Case{NodeKind::PatternMatchValue, 5}, Case{NodeKind::PatternMatchOr, 5},
                   Case{NodeKind::TypeParamTypeVar, 6}, Case{NodeKind::TypeParamParamSpec, 6},
                   Case{NodeKind::InterpolatedStringFormatSpec, 7}, Case{NodeKind::Comprehension, 10},
                   Case{NodeKind::Arguments, 11}, Case{NodeKind::Identifier, 26}})
        EXPECT_EQ(IndexedNodeRef::family_of(c.kind), c.family) << kind_name(c.kind);

    Arena arena;
    TreeBuilder b(arena);
    auto* ret = arena.make<StmtReturn>(R::at(3, 9), Option<Expr>(b.name_at("x", R::at(10, 11))));
    IndexedNodeRef stmt_ref{AnyNodeRef(ret)};
    EXPECT_EQ(stmt_ref.family(), 1);
    EXPECT_EQ(stmt_ref.range(), AnyNodeRef(ret).range());
    auto* call = arena.make<ExprCall>(R::at(20, 20), b.name_at("f", R::at(20, 21)),
                                      Arguments(R::at(21, 23), Span<Expr>(), Span<Keyword>()));
    IndexedNodeRef call_ref{AnyNodeRef(call)};
    EXPECT_EQ(call_ref.family(), 2);
    EXPECT_EQ(call_ref.range(), R::at(20, 23));
}

}  // namespace
}  // namespace yarl::ast
