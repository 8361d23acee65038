// Node accessors: comparison parts, string bodies, argument and parameter lookups, relative
// module texts and irrefutable patterns.
#include <gtest/gtest.h>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;

using R = TreeBuilder;

TEST(Accessors, ComparisonParts) {
    Arena arena;
    TreeBuilder b(arena);
    ExprName* a = b.name("a");
    auto* two = arena.make<ExprCompare>(b.next(), b.list({ComparisonOperator::Lt}), b.list<Expr>({a, b.name("b")}));
    EXPECT_TRUE(two->left().node() == a);
    EXPECT_EQ(two->comparators().size(), 1u);
    auto* three = arena.make<ExprCompare>(b.next(), b.list({ComparisonOperator::Lt, ComparisonOperator::Lt}),
                                          b.list<Expr>({a, b.name("b"), b.name("c")}));
    EXPECT_EQ(three->comparators().size(), 2u);
    EXPECT_EQ(three->comparators()[1].as<ExprName>()->id, "c");
}

TEST(AccessorsDeathTest, ComparisonWithoutOperandsStops) {
    Arena arena;
    auto* broken = arena.make<ExprCompare>(R::at(0, 0), Span<ComparisonOperator>(), Span<Expr>());
    EXPECT_EXIT(broken->left(), ::testing::ExitedWithCode(101), "A comparison has a left operand");
    EXPECT_EXIT(broken->comparators(), ::testing::ExitedWithCode(101), "out of range for slice of length 0");
}

TEST(Accessors, StringContentRange) {
    struct Case {
        TextRange range;
        StringLiteralFlags flags;
        TextRange content;
    };
    const Case cases[] = {
        {R::at(0, 5), StringLiteralFlags().with_prefix(PlainStringPrefix::unicode()), R::at(2, 4)},  // u'ab'
        {R::at(0, 7), StringLiteralFlags().with_triple_quoted(true), R::at(3, 4)},                  // '''x'''
        {R::at(0, 3), StringLiteralFlags().with_unclosed(true), R::at(1, 3)},                       // 'ab
        {R::at(4, 9), StringLiteralFlags().with_prefix(PlainStringPrefix::raw(true)), R::at(6, 8)},  // R"ab"
        {R::at(0, 2), StringLiteralFlags(), R::at(1, 1)},                                           // ''
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringLiteral(c.range, Text(), c.flags).content_range(), c.content) << c.range.start().raw;
}

TEST(AccessorsDeathTest, StringShorterThanItsQuotesStops) {
    StringLiteral tiny(R::at(0, 4), Text(), StringLiteralFlags().with_triple_quoted(true));
    EXPECT_EXIT(tiny.content_range(), ::testing::ExitedWithCode(101), "assertion failed: start.raw <= end.raw");
}

TEST(Accessors, ArgumentsByNameOrPosition) {
    Arena arena;
    TreeBuilder b(arena);
    auto value_of = [](const Option<Expr>& e) -> std::string {
        if (!e) return "none";
        if (const auto* n = e->dyn<ExprName>()) return std::string(n->id.as_str());
        return std::to_string(e->as<ExprNumberLiteral>()->value.as_int().as_u64());
    };
    // f(1, x=2)
    ExprCall* plain = b.call(b.name("f"), {b.integer(1)}, {b.keyword("x", b.integer(2))});
    const Arguments& args = plain->arguments;
    EXPECT_EQ(value_of(args.find_by_name_or_position("x", 5)), "2");
    EXPECT_EQ(value_of(args.find_by_name_or_position("y", 0)), "1");
    EXPECT_EQ(value_of(args.find_by_name_or_position("y", 1)), "none");
    EXPECT_TRUE(args.find_argument("x", 0)->is_keyword());
    EXPECT_FALSE(args.find_argument("y", 0)->is_keyword());
    EXPECT_EQ(args.find_keyword("x"), &args.keywords[0]);
    EXPECT_EQ(args.find_keyword("xx"), nullptr);
    // f(*a, 1) and f(1, *a): a star before (or at) the position hides it.
    ExprCall* star_first = b.call(b.name("f"), {b.starred(b.name("a")), b.integer(1)});
    EXPECT_EQ(value_of(star_first->arguments.find_by_name_or_position("p", 1)), "none");
    EXPECT_EQ(value_of(star_first->arguments.find_by_name_or_position("p", 0)), "none");
    ExprCall* star_last = b.call(b.name("f"), {b.integer(1), b.starred(b.name("a"))});
    EXPECT_EQ(value_of(star_last->arguments.find_by_name_or_position("p", 0)), "1");
    // ** entries have no name and never match.
    ExprCall* unpack = b.call(b.name("f"), {}, {b.double_star(b.name("kw"))});
    EXPECT_EQ(unpack->arguments.find_keyword(""), nullptr);
}

TEST(Accessors, ParameterPositions) {
    Arena arena;
    TreeBuilder b(arena);
    // def f(a, /, b, *c, d)
    Parameters params(b.next(), b.list({b.param("a")}), b.list({b.param("b")}), Option<Box<Parameter>>(b.variadic("c")),
                      b.list({b.param("d")}), Option<Box<Parameter>>());
    EXPECT_EQ(params.find_position("a"), 0u);
    EXPECT_EQ(params.find_position("b"), 1u);
    EXPECT_EQ(params.find_position("d"), 2u);
    EXPECT_EQ(params.find_position("c"), std::nullopt);
}

TEST(Accessors, RelativeModuleText) {
    Arena arena;
    TreeBuilder b(arena);
    Option<Identifier> ab(b.ident("a.b"));
    EXPECT_EQ(relative_module_text(2, ab).text(), "..a.b");
    EXPECT_EQ(relative_module_text(1, Option<Identifier>()).text(), ".");
    EXPECT_EQ(relative_module_text(0, Option<Identifier>()).text(), "");
    Option<Identifier> os(b.ident("os"));
    RelativeModuleText borrowed = relative_module_text(0, os);
    EXPECT_EQ(borrowed.text(), "os");
    EXPECT_EQ(borrowed.text().data(), os->id.data());
}

TEST(Accessors, IrrefutablePatterns) {
    Arena arena;
    TreeBuilder b(arena);
    auto capture = [&](std::string_view name) -> Pattern {
        return arena.make<PatternMatchAs>(b.next(), Option<Pattern>(), Option<Identifier>(b.ident(name)));
    };
    Pattern wildcard = arena.make<PatternMatchAs>(b.next(), Option<Pattern>(), Option<Identifier>());
    Pattern value = arena.make<PatternMatchValue>(b.next(), b.integer(1));
    Pattern x = capture("x");
    Pattern grouped_as = arena.make<PatternMatchAs>(b.next(), Option<Pattern>(capture("x")), Option<Identifier>(b.ident("y")));
    Pattern one_or_x = arena.make<PatternMatchOr>(b.next(), b.list<Pattern>({value, x}));
    Pattern all_irrefutable = arena.make<PatternMatchOr>(b.next(), b.list<Pattern>({capture("p"), wildcard}));
    Pattern empty_or = arena.make<PatternMatchOr>(b.next(), Span<Pattern>());

    EXPECT_TRUE(x.is_irrefutable());
    EXPECT_TRUE(wildcard.is_irrefutable());
    EXPECT_TRUE(grouped_as.is_irrefutable());
    EXPECT_FALSE(value.is_irrefutable());
    EXPECT_FALSE(one_or_x.is_irrefutable());
    EXPECT_TRUE(all_irrefutable.is_irrefutable());
    EXPECT_TRUE(empty_or.is_irrefutable());

    auto capture_of_x = one_or_x.irrefutable_capture();
    ASSERT_TRUE(capture_of_x.has_value());
    EXPECT_EQ(capture_of_x->name, Name("x"));
    EXPECT_EQ(capture_of_x->range, x.range());
    // An as-pattern with a sub-pattern gives the sub-pattern's capture, not its own name.
    EXPECT_EQ(grouped_as.irrefutable_capture()->name, Name("x"));
    EXPECT_TRUE(wildcard.irrefutable_capture()->is_wildcard());
    EXPECT_FALSE(value.irrefutable_capture().has_value());
    EXPECT_FALSE(empty_or.irrefutable_capture().has_value());
}

}  // namespace
}  // namespace yarl::ast
