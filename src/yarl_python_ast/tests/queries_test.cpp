#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using testing::TreeBuilder;
using R = TreeBuilder;
using Ctx = ExpressionContext;

std::string names_in(AnyParameterRef p) { return std::string(p.parameter().name.id.as_str()); }

TEST(SourceOrder, ParametersMergeTheVariadicOnesByStart) {
    Arena arena;
    TreeBuilder b(arena);
    auto p = [&](const char* n, uint32_t at) {
        return ParameterWithDefault(R::at(at, at + 1),
                                    Parameter(R::at(at, at + 1), b.ident(n, R::at(at, at + 1)), Option<Expr>()),
                                    Option<Expr>());
    };
    auto v = [&](const char* n, uint32_t at) {
        return arena.make<Parameter>(R::at(at, at + 1), b.ident(n, R::at(at, at + 1)), Option<Expr>());
    };
    auto order = [](const Parameters& params) {
        std::string out;
        for (AnyParameterRef ref : params.iter_source_order())
            out += (out.empty() ? "" : " ") + names_in(ref) + (ref.is_variadic() ? "*" : "");
        return out;
    };
    // def f(a, /, b, *args, c, **kw)
    Parameters full(R::at(0, 30), arena.copy_span({p("a", 6)}), arena.copy_span({p("b", 12)}),
                    Option<Box<Parameter>>(v("args", 15)), arena.copy_span({p("c", 21)}),
                    Option<Box<Parameter>>(v("kw", 26)));
    EXPECT_EQ(order(full), "a b args* c kw*");
    // def f(*, c)
    Parameters star_only(R::at(0, 10), {}, {}, Option<Box<Parameter>>(), arena.copy_span({p("c", 9)}),
                         Option<Box<Parameter>>());
    EXPECT_EQ(order(star_only), "c");
    // def f(**kw), def f(*a, **k), def f()
    Parameters kw_only(R::at(0, 10), {}, {}, Option<Box<Parameter>>(), {}, Option<Box<Parameter>>(v("kw", 8)));
    EXPECT_EQ(order(kw_only), "kw*");
    Parameters both(R::at(0, 10), {}, {}, Option<Box<Parameter>>(v("a", 7)), {},
                    Option<Box<Parameter>>(v("k", 11)));
    EXPECT_EQ(order(both), "a* k*");
    Parameters none(R::at(0, 2), {}, {}, Option<Box<Parameter>>(), {}, Option<Box<Parameter>>());
    EXPECT_EQ(order(none), "");
    // A variadic parameter with the same start as a listed one comes after it.
    Parameters tie(R::at(0, 10), {}, arena.copy_span({p("x", 5)}), Option<Box<Parameter>>(v("y", 5)), {},
                   Option<Box<Parameter>>());
    EXPECT_EQ(order(tie), "x y*");
}

TEST(SourceOrder, ArgumentsInterleaveByStart) {
    Arena arena;
    TreeBuilder b(arena);
    auto name = [&](const char* n, uint32_t at) { return Expr(b.name_at(n, R::at(at, at + 1))); };
    auto star = [&](const char* n, uint32_t at) {
        return Expr(arena.make<ExprStarred>(R::at(at, at + 3), name(n, at + 1), Ctx::Load));
    };
    auto order = [](const Arguments& args) {
        std::string out;
        for (ArgOrKeyword item : args.iter_source_order()) {
            if (!out.empty()) out += ", ";
            if (item.is_keyword())
                out += item.keyword().arg ? std::string(item.keyword().arg->id.as_str()) + "=" : "**";
            else
                out += item.arg().is<ExprStarred>() ? "*" : "p";
        }
        return out;
    };
    // f(*xs, k=1, *ys, **kw)
    Arguments mixed(R::at(1, 22), arena.copy_span({star("xs", 2), star("ys", 12)}),
                    arena.copy_span({Keyword(R::at(7, 10), Option<Identifier>(b.ident("k", R::at(7, 8))), name("1", 9)),
                                     Keyword(R::at(17, 21), Option<Identifier>(), name("kw", 19))}));
    EXPECT_EQ(order(mixed), "*, k=, *, **");
    // Keywords only, positionals only, nothing.
    Arguments keywords(R::at(0, 9), {}, arena.copy_span({Keyword(R::at(1, 4), Option<Identifier>(), name("a", 3))}));
    EXPECT_EQ(order(keywords), "**");
    Arguments positional(R::at(0, 9), arena.copy_span({name("a", 1), name("b", 4)}), {});
    EXPECT_EQ(order(positional), "p, p");
    Arguments empty(R::at(0, 2), {}, {});
    EXPECT_EQ(order(empty), "");
}

TEST(AnySubexpression, VisitsInFieldOrderAndStopsAtTheFirstTrue) {
    Arena arena;
    TreeBuilder b(arena);
    // {1: 2}: the dict, then its value, then its key.
    auto* dict = arena.make<ExprDict>(b.next(), b.list({DictItem(Option<Expr>(b.integer(1)), b.integer(2))}));
    std::vector<std::string> seen;
    EXPECT_FALSE(any_subexpression(dict, [&](Expr e) {
        if (auto* n = e.dyn<ExprNumberLiteral>())
            seen.push_back(n->value.as_int().to_string());
        else
            seen.push_back(std::string(kind_name(e.kind())));
        return false;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"ExprDict", "2", "1"}));

    auto is_name = [](Expr e) { return e.is<ExprName>(); };
    // lambda x=y: 0 holds a name only in its default.
    auto* params = arena.make<Parameters>(b.next(), Span<ParameterWithDefault>(),
                                          b.list({b.param("x", Option<Expr>(b.name("y")))}), Option<Box<Parameter>>(),
                                          Span<ParameterWithDefault>(), Option<Box<Parameter>>());
    EXPECT_TRUE(any_subexpression(arena.make<ExprLambda>(b.next(), Option<Box<Parameters>>(params), b.integer(0)),
                                  is_name));
    // Parameter annotations and keyword names are not expressions; an attribute name is not a name.
    auto* annotated = arena.make<Parameters>(
        b.next(), Span<ParameterWithDefault>(),
        b.list({ParameterWithDefault(b.next(), Parameter(b.next(), b.ident("x"), Option<Expr>(b.name("int"))),
                                     Option<Expr>())}),
        Option<Box<Parameter>>(), Span<ParameterWithDefault>(), Option<Box<Parameter>>());
    EXPECT_FALSE(any_subexpression(arena.make<ExprLambda>(b.next(), Option<Box<Parameters>>(annotated), b.integer(0)),
                                   is_name));
    EXPECT_TRUE(any_subexpression(b.call(b.integer(1), {}, {b.keyword("k", b.name("v"))}), is_name));
    EXPECT_FALSE(any_subexpression(b.call(b.integer(1), {}, {b.keyword("k", b.integer(2))}), is_name));
    // f'{x:{y}}' reaches both fields.
    auto* inner = arena.make<InterpolatedElement>(b.next(), b.name("y"), Option<DebugText>(), Conversion::None,
                                                  Option<Box<InterpolatedStringFormatSpec>>());
    auto* spec = arena.make<InterpolatedStringFormatSpec>(b.next(), b.list<InterpolatedSegment>({inner}));
    auto* outer = arena.make<InterpolatedElement>(b.next(), b.integer(3), Option<DebugText>(), Conversion::None,
                                                  Option<Box<InterpolatedStringFormatSpec>>(spec));
    auto* fstring = arena.make<ExprFString>(
        b.next(), FStringValue::single(arena, FString(b.next(), b.list<InterpolatedSegment>({outer}), FStringFlags())));
    EXPECT_TRUE(any_subexpression(fstring, is_name));

    int calls = 0;
    EXPECT_TRUE(any_subexpression(b.tuple({b.name("a"), b.name("b"), b.name("c")}), [&](Expr e) {
        ++calls;
        return e.is<ExprName>();
    }));
    EXPECT_EQ(calls, 2);  // the tuple, then a
}

TEST(Precedence, LevelsByVariantAndOperator) {
    Arena arena;
    TreeBuilder b(arena);
    auto unary = [&](UnaryOperator op) { return Expr(arena.make<ExprUnaryOp>(b.next(), op, b.name("x"))); };
    auto binary = [&](BinaryOperator op) { return Expr(b.binop(b.name("x"), op, b.name("y"))); };
    auto boolean = [&](BooleanOperator op) {
        return Expr(arena.make<ExprBoolOp>(b.next(), op, b.list<Expr>({b.name("a"), b.name("b")})));
    };
    auto comprehension = [&] {
        return Expr(arena.make<ExprListComp>(
            b.next(), b.name("x"),
            b.list({Comprehension(b.next(), b.name("x", Ctx::Store), b.name("xs"), Span<Expr>(), false)})));
    };
    struct Case {
        const char* what;
        Expr expr;
        int level;
    };
    for (const Case& c : {
             Case{"%magic", Expr(arena.make<ExprIpyEscapeCommand>(b.next(), EscapeCommandKind::Magic, Text("x"))), 0},
             Case{"yield", Expr(arena.make<ExprYield>(b.next(), Option<Expr>())), 1},
             Case{"yield from", Expr(arena.make<ExprYieldFrom>(b.next(), b.name("x"))), 1},
             Case{":=", Expr(arena.make<ExprNamed>(b.next(), b.name("x", Ctx::Store), b.name("y"))), 2},
             Case{"*x", Expr(b.starred(b.name("x"))), 3},
             Case{"lambda", Expr(arena.make<ExprLambda>(b.next(), Option<Box<Parameters>>(), b.name("x"))), 4},
             Case{"if-else", Expr(arena.make<ExprIf>(b.next(), b.name("t"), b.name("a"), b.name("b"))), 5},
             Case{"or", boolean(BooleanOperator::Or), 6},
             Case{"and", boolean(BooleanOperator::And), 7},
             Case{"not x", unary(UnaryOperator::Not), 8},
             Case{"a < b", Expr(arena.make<ExprCompare>(b.next(), b.list({ComparisonOperator::Lt}),
                                                         b.list<Expr>({b.name("a"), b.name("b")}))),
                  9},
             Case{"|", binary(BinaryOperator::BitOr), 10},
             Case{"^", binary(BinaryOperator::BitXor), 11},
             Case{"&", binary(BinaryOperator::BitAnd), 12},
             Case{"<<", binary(BinaryOperator::LShift), 13},
             Case{">>", binary(BinaryOperator::RShift), 13},
             Case{"+", binary(BinaryOperator::Add), 14},
             Case{"-", binary(BinaryOperator::Sub), 14},
             Case{"*", binary(BinaryOperator::Mult), 15},
             Case{"@", binary(BinaryOperator::MatMult), 15},
             Case{"/", binary(BinaryOperator::Div), 15},
             Case{"//", binary(BinaryOperator::FloorDiv), 15},
             Case{"%", binary(BinaryOperator::Mod), 15},
             Case{"-x", unary(UnaryOperator::USub), 16},
             Case{"+x", unary(UnaryOperator::UAdd), 16},
             Case{"~x", unary(UnaryOperator::Invert), 16},
             Case{"**", binary(BinaryOperator::Pow), 17},
             Case{"await", Expr(arena.make<ExprAwait>(b.next(), b.name("x"))), 18},
             Case{"call", Expr(b.call(b.name("f"))), 19},
             Case{"attribute", Expr(b.attr(b.name("a"), "b")), 19},
             Case{"a[1:2]", Expr(arena.make<ExprSubscript>(
                                b.next(), b.name("a"),
                                arena.make<ExprSlice>(b.next(), Option<Expr>(b.integer(1)), Option<Expr>(b.integer(2)),
                                                      Option<Expr>()),
                                Ctx::Load)),
                  19},
             Case{"slice", Expr(arena.make<ExprSlice>(b.next(), Option<Expr>(), Option<Expr>(), Option<Expr>())), 19},
             Case{"(a, b)", Expr(b.tuple({b.name("a"), b.name("b")})), 20},
             Case{"list comprehension", comprehension(), 20},
             Case{"name", Expr(b.name("x")), 20},
             Case{"string", Expr(b.string("s")), 20},
         })
        EXPECT_EQ(ExprPrecedence::from_expr(c.expr).level, c.level) << c.what;
}

TEST(DottedNames, NamesAndAttributeChains) {
    Arena arena;
    TreeBuilder b(arena);
    auto chain = [&](std::initializer_list<const char*> parts) {
        auto it = parts.begin();
        Expr e = b.name(*it++);
        for (; it != parts.end(); ++it) e = b.attr(e, *it);
        return e;
    };
    auto one = DottedName::from_expr(chain({"a"}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ(one->to_string(), "a");
    auto three = DottedName::from_expr(chain({"a", "b", "c"}));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->size(), 3u);
    EXPECT_EQ((*three)[0], "a");
    EXPECT_EQ(three->to_string(), "a.b.c");
    auto nine = DottedName::from_expr(chain({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"}));
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->size(), 9u);
    EXPECT_EQ(nine->to_string(), "s1.s2.s3.s4.s5.s6.s7.s8.s9");
    // Segments are views of the tree's texts.
    Expr name = b.name("root");
    EXPECT_EQ((*DottedName::from_expr(name))[0].data(), name.as<ExprName>()->id.data());
    EXPECT_FALSE(DottedName::from_expr(b.attr(b.call(b.name("a")), "b")));  // a().b
    EXPECT_FALSE(DottedName::from_expr(b.attr(b.string("a"), "b")));       // 'a'.b
    EXPECT_FALSE(DottedName::from_expr(b.integer(1)));
}

TEST(StoredNames, TargetsComprehensionsAndNamedExpressions) {
    Arena arena;
    TreeBuilder b(arena);
    auto collect = [](Expr e) {
        std::set<std::string> out;
        collect_stored_names(e, [&](Name n) { out.insert(std::string(n.as_str())); });
        return out;
    };
    using Set = std::set<std::string>;
    // (a, [b, *c], d.e)
    Expr target = b.tuple({b.name("a", Ctx::Store),
                           b.list_expr({b.name("b", Ctx::Store), b.starred(b.name("c", Ctx::Store), Ctx::Store)},
                                       Ctx::Store),
                           b.attr(b.name("d"), "e", Ctx::Store)},
                          Ctx::Store);
    EXPECT_EQ(collect(target), (Set{"a", "b", "c"}));
    // [y := 1 for x in (z := ys)]
    Expr comp = arena.make<ExprListComp>(
        b.next(), arena.make<ExprNamed>(b.next(), b.name("y", Ctx::Store), b.integer(1)),
        b.list({Comprehension(b.next(), b.name("x", Ctx::Store),
                              arena.make<ExprNamed>(b.next(), b.name("z", Ctx::Store), b.name("ys")), Span<Expr>(),
                              false)}));
    EXPECT_EQ(collect(comp), (Set{"x", "y", "z"}));
    // Lambdas, calls, dicts, f-string fields, slices; a name stored twice is there once.
    auto* params = arena.make<Parameters>(
        b.next(), Span<ParameterWithDefault>(),
        b.list({b.param("p", Option<Expr>(arena.make<ExprNamed>(b.next(), b.name("dflt", Ctx::Store), b.integer(0))))}),
        Option<Box<Parameter>>(), Span<ParameterWithDefault>(), Option<Box<Parameter>>());
    auto* field = arena.make<InterpolatedElement>(
        b.next(), arena.make<ExprNamed>(b.next(), b.name("in_field", Ctx::Store), b.integer(1)), Option<DebugText>(),
        Conversion::None, Option<Box<InterpolatedStringFormatSpec>>());
    Expr mixed = b.tuple({
        arena.make<ExprLambda>(b.next(), Option<Box<Parameters>>(params),
                               arena.make<ExprNamed>(b.next(), b.name("body", Ctx::Store), b.integer(0))),
        b.call(b.name("f"), {b.name("a", Ctx::Store)}, {b.keyword("k", b.name("kw", Ctx::Store))}),
        arena.make<ExprDict>(b.next(), b.list({DictItem(Option<Expr>(b.name("key", Ctx::Store)), b.name("a", Ctx::Store))})),
        arena.make<ExprFString>(b.next(), FStringValue::single(arena, FString(b.next(), b.list<InterpolatedSegment>({field}),
                                                                              FStringFlags()))),
        arena.make<ExprSlice>(b.next(), Option<Expr>(b.name("lo", Ctx::Store)), Option<Expr>(), Option<Expr>()),
        b.attr(b.name("loaded"), "stored_attr", Ctx::Store),
        b.string("text"),
    });
    EXPECT_EQ(collect(mixed), (Set{"dflt", "body", "a", "kw", "key", "in_field", "lo"}));
    // Into any set with insert().
    std::unordered_set<Name> names;
    collect_stored_names(target, names);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(names.count(Name("c")));
}

TEST(Operators, TextsAndEscapeKinds) {
    EXPECT_EQ(as_str(BinaryOperator::FloorDiv), "//");
    EXPECT_EQ(as_str(BinaryOperator::MatMult), "@");
    EXPECT_EQ(as_str(UnaryOperator::Not), "not");
    EXPECT_EQ(as_str(ComparisonOperator::IsNot), "is not");
    EXPECT_EQ(as_str(ComparisonOperator::NotIn), "not in");
    EXPECT_EQ(member_name(ComparisonOperator::LtE), "LtE");
    EXPECT_EQ(escape_text(EscapeCommandKind::Magic2), "%%");
    struct Case {
        char32_t c;
        EscapeCommandKind kind;
    };
    for (Case c : {Case{U'!', EscapeCommandKind::Shell}, Case{U'?', EscapeCommandKind::Help},
                   Case{U'%', EscapeCommandKind::Magic}, Case{U',', EscapeCommandKind::Quote},
                   Case{U';', EscapeCommandKind::Quote2}, Case{U'/', EscapeCommandKind::Paren}}) {
        auto kind = escape_command_kind_from_char(c.c);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(*kind, c.kind);
        EXPECT_EQ(escape_text(*kind), std::string(1, static_cast<char>(c.c)));
    }
    EXPECT_EQ(escape_command_kind_from_char(U'a').error(), "Unexpected magic escape: a");
    EXPECT_EQ(escape_command_kind_from_char(U'é').error(), "Unexpected magic escape: \xc3\xa9");
}

}  // namespace
}  // namespace yarl::ast
