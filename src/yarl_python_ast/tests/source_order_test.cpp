// The source-order walk: child orders that differ from declaration order, skipping, and depth.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "orvik_platform/thread.h"
#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;
using Ctx = ExpressionContext;

using R = TreeBuilder;

// Records what is entered: names and identifiers by their text, literals by kind, everything
// else by kind name.
class Recorder {
public:
    explicit Recorder(bool names_only = false) : names_only_(names_only) {}
    TraversalSignal enter(AnyNodeRef node) {
        ++depth_;
        if (const auto* n = node.dyn<ExprName>())
            seen.emplace_back(n->id.as_str());
        else if (const auto* i = node.dyn<Identifier>())
            seen.emplace_back(i->id.as_str());
        else if (!names_only_)
            seen.emplace_back(kind_name(node.kind()));
        return TraversalSignal::Traverse;
    }
    void leave(AnyNodeRef) {
        ASSERT_GT(depth_, 0);
        --depth_;
    }
    std::vector<std::string> seen;

private:
    bool names_only_;
    int depth_ = 0;
};

std::vector<std::string> names_in_order(AnyNodeRef node) {
    Recorder r(true);
    walk_node(r, node);
    return r.seen;
}

using Names = std::vector<std::string>;

TEST(SourceOrderWalk, CallArgumentsAreMergedByStart) {
    Arena arena;
    TreeBuilder b(arena);
    // f(*a, k=1, *b)
    Keyword k(R::at(6, 9), Option<Identifier>(b.ident("k", R::at(6, 7))), b.integer(1));
    auto* call = arena.make<ExprCall>(
        R::at(0, 14), b.name_at("f", R::at(0, 1)),
        Arguments(R::at(1, 14),
                  b.list<Expr>({arena.make<ExprStarred>(R::at(2, 4), b.name_at("a", R::at(3, 4)), Ctx::Load),
                                arena.make<ExprStarred>(R::at(11, 13), b.name_at("b", R::at(12, 13)), Ctx::Load)}),
                  b.list({k})));
    EXPECT_EQ(names_in_order(call), (Names{"f", "a", "k", "b"}));
    Recorder full;
    walk_node(full, call);
    EXPECT_EQ(full.seen, (Names{"ExprCall", "f", "Arguments", "ExprStarred", "a", "Keyword", "k",
                                "ExprNumberLiteral", "ExprStarred", "b"}));

    // f(x, y=1): the keyword last; a keyword starting with an argument comes after it.
    auto* tail = arena.make<ExprCall>(
        R::at(0, 9), b.name_at("f", R::at(0, 1)),
        Arguments(R::at(1, 9), b.list<Expr>({b.name_at("x", R::at(2, 3))}),
                  b.list({Keyword(R::at(5, 8), Option<Identifier>(b.ident("y", R::at(5, 6))), b.name_at("one", R::at(7, 8))),
                          Keyword(R::at(2, 3), Option<Identifier>(b.ident("same", R::at(2, 3))), b.name_at("v", R::at(2, 3)))})));
    EXPECT_EQ(names_in_order(tail), (Names{"f", "x", "y", "one", "same", "v"}));
}

TEST(SourceOrderWalk, ParametersDecoratorsAndLambdas) {
    Arena arena;
    TreeBuilder b(arena);
    auto param = [&](std::string_view n, uint32_t at) {
        return ParameterWithDefault(R::at(at, at + 1), Parameter(R::at(at, at + 1), b.ident(n, R::at(at, at + 1)), Option<Expr>()),
                                    Option<Expr>());
    };
    auto star = [&](std::string_view n, uint32_t at) {
        return arena.make<Parameter>(R::at(at, at + 4), b.ident(n, R::at(at + 1, at + 4)), Option<Expr>());
    };
    // @d
    // def f(a, /, b, *args, c, **kw) -> R: pass
    auto* params = arena.make<Parameters>(R::at(9, 35), b.list({param("a", 10)}), b.list({param("b", 16)}),
                                          Option<Box<Parameter>>(star("args", 19)), b.list({param("c", 25)}),
                                          Option<Box<Parameter>>(star("kw", 28)));
    auto* def = arena.make<StmtFunctionDef>(
        R::at(0, 46), false, b.list({Decorator(R::at(0, 2), b.name_at("d", R::at(1, 2)))}), b.ident("f", R::at(7, 8)),
        Option<Box<TypeParams>>(), Box<Parameters>(params), Option<Expr>(b.name_at("R", R::at(39, 40))),
        b.list<Stmt>({arena.make<StmtPass>(R::at(42, 46))}));
    EXPECT_EQ(names_in_order(def), (Names{"d", "f", "a", "b", "args", "c", "kw", "R"}));

    // lambda *args, a=1: 0
    auto* lambda_params = arena.make<Parameters>(
        R::at(7, 18), Span<ParameterWithDefault>(), Span<ParameterWithDefault>(), Option<Box<Parameter>>(star("args", 7)),
        b.list({ParameterWithDefault(R::at(14, 17), Parameter(R::at(14, 15), b.ident("a", R::at(14, 15)), Option<Expr>()),
                                     Option<Expr>(b.name_at("one", R::at(16, 17))))}),
        Option<Box<Parameter>>());
    auto* lambda = arena.make<ExprLambda>(R::at(0, 21), Option<Box<Parameters>>(lambda_params), b.name_at("zero", R::at(20, 21)));
    EXPECT_EQ(names_in_order(lambda), (Names{"args", "a", "one", "zero"}));
}

TEST(SourceOrderWalk, MappingPatternsPlaceTheRestByStart) {
    Arena arena;
    TreeBuilder b(arena);
    auto capture = [&](std::string_view n, uint32_t at) -> Pattern {
        return arena.make<PatternMatchAs>(R::at(at, at + 1), Option<Pattern>(), Option<Identifier>(b.ident(n, R::at(at, at + 1))));
    };
    // {1: x, **rest}
    auto* mapping = arena.make<PatternMatchMapping>(R::at(0, 14), b.list<Expr>({b.name_at("one", R::at(1, 2))}),
                                                    b.list<Pattern>({capture("x", 4)}),
                                                    Option<Identifier>(b.ident("rest", R::at(9, 13))));
    EXPECT_EQ(names_in_order(mapping), (Names{"one", "x", "rest"}));
    // Broken source where the rest came before a key: it is walked before that key.
    auto* broken = arena.make<PatternMatchMapping>(
        R::at(0, 20), b.list<Expr>({b.name_at("k1", R::at(1, 2)), b.name_at("k2", R::at(14, 15))}),
        b.list<Pattern>({capture("x", 4), capture("y", 17)}), Option<Identifier>(b.ident("rest", R::at(7, 11))));
    EXPECT_EQ(names_in_order(broken), (Names{"k1", "x", "rest", "k2", "y"}));
    // Class patterns merge positional and keyword patterns the same way.
    auto* cls = arena.make<PatternMatchClass>(
        R::at(0, 20), b.name_at("P", R::at(0, 1)),
        PatternArguments(R::at(1, 20), b.list<Pattern>({capture("p1", 2), capture("p2", 15)}),
                         b.list({PatternKeyword(R::at(5, 12), b.ident("kw", R::at(5, 7)), capture("v", 8))})));
    EXPECT_EQ(names_in_order(cls), (Names{"P", "p1", "kw", "v", "p2"}));
}

TEST(SourceOrderWalk, ExpressionsWhoseOrderDiffersFromTheirFields) {
    Arena arena;
    TreeBuilder b(arena);
    Expr ternary = arena.make<ExprIf>(R::at(0, 13), b.name_at("c", R::at(5, 6)), b.name_at("x", R::at(0, 1)), b.name_at("y", R::at(12, 13)));
    EXPECT_EQ(names_in_order(ternary), (Names{"x", "c", "y"}));

    Expr dict = arena.make<ExprDict>(R::at(0, 6), b.list({DictItem(Option<Expr>(b.name_at("k", R::at(1, 2))), b.name_at("v", R::at(4, 5))),
                                                      DictItem(Option<Expr>(), b.name_at("d", R::at(9, 10)))}));
    EXPECT_EQ(names_in_order(dict), (Names{"k", "v", "d"}));

    // One operand per operator, however many operands there are.
    Expr compare = arena.make<ExprCompare>(
        R::at(0, 9), b.list({ComparisonOperator::Lt}),
        b.list<Expr>({b.name_at("a", R::at(0, 1)), b.name_at("b", R::at(4, 5)), b.name_at("c", R::at(8, 9))}));
    EXPECT_EQ(names_in_order(compare), (Names{"a", "b"}));

    // f'a{x:{y}}': the part, its literal, the field of x, x, the field of y, y; no spec node.
    auto* inner = arena.make<InterpolatedElement>(R::at(6, 9), b.name_at("y", R::at(7, 8)), Option<DebugText>(),
                                                  Conversion::None, Option<Box<InterpolatedStringFormatSpec>>());
    auto* spec = arena.make<InterpolatedStringFormatSpec>(R::at(6, 9), b.list<InterpolatedSegment>({inner}));
    auto* field = arena.make<InterpolatedElement>(R::at(3, 10), b.name_at("x", R::at(4, 5)), Option<DebugText>(),
                                                  Conversion::None, Option<Box<InterpolatedStringFormatSpec>>(spec));
    auto* literal = arena.make<InterpolatedStringLiteralElement>(R::at(2, 3), Text("a"));
    auto* part = arena.make<FString>(FString(R::at(0, 11), b.list<InterpolatedSegment>({literal, field}), FStringFlags()));
    Expr fstring = arena.make<ExprFString>(R::at(0, 11), FStringValue::single(arena, *part));
    Recorder r;
    walk_node(r, fstring);
    EXPECT_EQ(r.seen, (Names{"ExprFString", "FString", "InterpolatedStringLiteralElement", "InterpolatedElement",
                             "x", "InterpolatedElement", "y"}));

    // 'a' 'b': both parts in order.
    Expr concatenated = arena.make<ExprStringLiteral>(
        R::at(0, 7), StringLiteralValue::concatenated(arena, b.list({StringLiteral(R::at(0, 3), Text("a"), StringLiteralFlags()),
                                                                 StringLiteral(R::at(4, 7), Text("b"), StringLiteralFlags())})));
    Recorder parts;
    walk_node(parts, concatenated);
    EXPECT_EQ(parts.seen, (Names{"ExprStringLiteral", "StringLiteral", "StringLiteral"}));
}

TEST(SourceOrderWalkDeathTest, ComparisonWithoutOperandsStops) {
    Arena arena;
    TreeBuilder b(arena);
    Expr broken = arena.make<ExprCompare>(R::at(0, 1), Span<ComparisonOperator>(), Span<Expr>());
    Recorder r;
    EXPECT_EXIT(walk_node(r, broken), ::testing::ExitedWithCode(101), "A comparison has a left operand");
}

// Skipping: the skipped node is still left; a body walk starts at the statements.
TEST(SourceOrderWalk, SkippedNodesAreEnteredAndLeftOnce) {
    struct SkipAll {
        int entered = 0, left = 0;
        TraversalSignal enter(AnyNodeRef) {
            ++entered;
            return TraversalSignal::Skip;
        }
        void leave(AnyNodeRef) { ++left; }
    };
    Arena arena;
    TreeBuilder b(arena);
    Root root = testing::build_every_kind(b);
    const auto* module = root.as<RootModule>();
    SkipAll from_root;
    walk_node(from_root, root);
    EXPECT_EQ(from_root.entered, 1);
    EXPECT_EQ(from_root.left, 1);
    SkipAll from_body;
    walk_body(from_body, module->body);
    EXPECT_EQ(from_body.entered, static_cast<int>(module->body.size()));
    EXPECT_EQ(from_body.left, from_body.entered);
}

// Every kind is reached except the format spec, which is never entered.
TEST(SourceOrderWalk, ReachesEveryKindButFormatSpecs) {
    struct Kinds {
        std::set<NodeKind> seen;
        std::vector<const Node*> open;
        TraversalSignal enter(AnyNodeRef node) {
            seen.insert(node.kind());
            open.push_back(node.node());
            return TraversalSignal::Traverse;
        }
        void leave(AnyNodeRef node) {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(open.back(), node.node());  // left in reverse order of entering
            open.pop_back();
        }
    };
    Arena arena;
    TreeBuilder b(arena);
    Kinds kinds;
    walk_node(kinds, testing::build_every_kind(b));
    EXPECT_TRUE(kinds.open.empty());
    EXPECT_EQ(kinds.seen.size(), kNodeKindCount - 2);  // no format spec, no expression root
    EXPECT_EQ(kinds.seen.count(NodeKind::InterpolatedStringFormatSpec), 0u);
    EXPECT_EQ(kinds.seen.count(NodeKind::RootExpression), 0u);
}

TEST(SourceOrderWalk, WalksChainsDeeperThanTheStack) {
    struct Count {
        int entered = 0, depth = 0, deepest = 0;
        TraversalSignal enter(AnyNodeRef) {
            ++entered;
            deepest = std::max(deepest, ++depth);
            return TraversalSignal::Traverse;
        }
        void leave(AnyNodeRef) { --depth; }
    };
    constexpr int kDepth = 200'000;
    Arena arena;
    Expr e = arena.make<ExprName>(TextRange(), Name("a"), Ctx::Load);
    for (int i = 0; i < kDepth; ++i)
        e = arena.make<ExprBinOp>(TextRange(), e, BinaryOperator::Add, Expr(arena.make<ExprName>(TextRange(), Name("a"), Ctx::Load)));
    Count count;
    std::function<void()> body = [&] { walk_node(count, e); };
    auto result = orvik::platform::run_on_thread(
        "deep-walk", 128 * 1024,
        [](void* f) -> uint32_t {
            (*static_cast<std::function<void()>*>(f))();
            return 0;
        },
        &body);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(count.entered, 2 * kDepth + 1);
    EXPECT_EQ(count.deepest, kDepth + 1);
    EXPECT_EQ(count.depth, 0);
}

}  // namespace
}  // namespace yarl::ast
