// The source generator on hand-built expressions: precedence and parentheses, literals, and
// the forms of calls, comprehensions, lambdas and interpolated strings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "yarl_python_ast/tree.h"
#include "yarl_python_codegen/generator.h"

namespace yarl::codegen {
namespace {

using namespace ast;
using Ctx = ExpressionContext;
using Op = BinaryOperator;

// Builders; every node gets a fresh range in source order of creation (the call arguments'
// source order comes from these ranges).
struct Exprs {
    Arena arena;
    uint32_t pos = 0;

    TextRange next() {
        TextRange r(TextSize(pos), TextSize(pos + 1));
        pos += 2;
        return r;
    }
    template <class T>
    Span<T> list(std::initializer_list<T> items) {
        return arena.copy_span(std::span<const T>(items.begin(), items.size()));
    }
    Identifier ident(std::string_view id) { return Identifier(next(), Name(arena.copy_str(id))); }
    Expr name(std::string_view id) { return arena.make<ExprName>(next(), Name(arena.copy_str(id)), Ctx::Load); }
    Expr i(uint64_t v) { return arena.make<ExprNumberLiteral>(next(), NumberValue::from_int(IntValue::small(v))); }
    Expr f(double v) { return arena.make<ExprNumberLiteral>(next(), NumberValue::from_float(v)); }
    Expr c(double real, double imag) { return arena.make<ExprNumberLiteral>(next(), NumberValue::complex(real, imag)); }
    Expr bin(Expr l, Op op, Expr r) { return arena.make<ExprBinOp>(next(), l, op, r); }
    Expr un(UnaryOperator op, Expr e) { return arena.make<ExprUnaryOp>(next(), op, e); }
    Expr boolop(BooleanOperator op, std::initializer_list<Expr> values) {
        return arena.make<ExprBoolOp>(next(), op, list<Expr>(values));
    }
    Expr tuple(std::initializer_list<Expr> elts) { return arena.make<ExprTuple>(next(), list<Expr>(elts), Ctx::Load, true); }
    Expr named(std::string_view target, Expr value) { return arena.make<ExprNamed>(next(), name(target), value); }
    Expr attr(Expr value, std::string_view a) { return arena.make<ExprAttribute>(next(), value, ident(a), Ctx::Load); }
    Expr subscript(Expr value, Expr slice) { return arena.make<ExprSubscript>(next(), value, slice, Ctx::Load); }
    Expr slice(Option<Expr> lower, Option<Expr> upper, Option<Expr> step = {}) {
        return arena.make<ExprSlice>(next(), lower, upper, step);
    }
    Expr starred(Expr e) { return arena.make<ExprStarred>(next(), e, Ctx::Load); }
    Expr call(Expr func, std::initializer_list<Expr> args, std::initializer_list<Keyword> keywords = {}) {
        TextRange start = next();
        return arena.make<ExprCall>(start, func, Arguments(next(), list<Expr>(args), list<Keyword>(keywords)));
    }
    Keyword kw(std::string_view arg, Expr value) { return Keyword(next(), Option<Identifier>(ident(arg)), value); }
    Keyword kwargs(Expr value) { return Keyword(next(), Option<Identifier>(), value); }
    Span<Comprehension> for_in(Expr target, Expr iter, std::initializer_list<Expr> ifs = {}, bool is_async = false) {
        return list({Comprehension(next(), target, iter, list<Expr>(ifs), is_async)});
    }
    Expr generator(Expr elt, Span<Comprehension> gens) { return arena.make<ExprGenerator>(next(), elt, gens, false); }
    ParameterWithDefault param(std::string_view n, Option<Expr> default_value = {}) {
        return ParameterWithDefault(next(), Parameter(next(), ident(n), Option<Expr>()), default_value);
    }
    Parameter* star(std::string_view n) { return arena.make<Parameter>(next(), ident(n), Option<Expr>()); }
    Expr lambda(Parameters* params, Expr body) {
        return arena.make<ExprLambda>(next(), params ? Option<Box<Parameters>>(params) : Option<Box<Parameters>>(), body);
    }
    StringLiteral part(std::string_view value, StringLiteralFlags flags = {}) {
        return StringLiteral(next(), Text(arena.copy_str(value)), flags);
    }
    Expr str(std::initializer_list<StringLiteral> parts) {
        if (parts.size() == 1) return arena.make<ExprStringLiteral>(next(), StringLiteralValue::single(arena, *parts.begin()));
        return arena.make<ExprStringLiteral>(next(), StringLiteralValue::concatenated(arena, list(parts)));
    }
    Expr bytes(std::string_view value, BytesLiteralFlags flags = {}) {
        return arena.make<ExprBytesLiteral>(
            next(), BytesLiteralValue::single(arena, BytesLiteral(next(), Bytes(arena.copy_str(value)), flags)));
    }
    InterpolatedSegment lit(std::string_view text) {
        return arena.make<InterpolatedStringLiteralElement>(next(), Text(arena.copy_str(text)));
    }
    InterpolatedSegment field(Expr e, Conversion conversion = Conversion::None,
                              std::initializer_list<InterpolatedSegment> spec = {}, Option<DebugText> debug = {}) {
        Option<Box<InterpolatedStringFormatSpec>> format_spec;
        if (spec.size() > 0)
            format_spec = arena.make<InterpolatedStringFormatSpec>(next(), list<InterpolatedSegment>(spec));
        return arena.make<InterpolatedElement>(next(), e, debug, conversion, format_spec);
    }
    Expr fstr(std::initializer_list<InterpolatedSegment> elements, FStringFlags flags = {}) {
        return arena.make<ExprFString>(next(), FStringValue::single(arena, FString(next(), list(elements), flags)));
    }
};

std::string gen(Expr e, uint8_t level = precedence::kMin) {
    Indentation four("    ");
    SourceGenerator g(four, LineEnding::Lf);
    g.write_expr(e, level);
    return g.take();
}

TEST(SourceGenerator, ParenthesesFollowPrecedence) {
    Exprs x;
    auto a = [&] { return x.name("a"); };
    auto b = [&] { return x.name("b"); };
    auto c = [&] { return x.name("c"); };
    struct Case {
        Expr e;
        const char* text;
    };
    const Case cases[] = {
        {x.bin(a(), Op::Add, x.bin(b(), Op::Mult, c())), "a + b * c"},
        {x.bin(x.bin(a(), Op::Add, b()), Op::Mult, c()), "(a + b) * c"},
        {x.bin(a(), Op::Sub, x.bin(b(), Op::Sub, c())), "a - (b - c)"},
        {x.bin(x.bin(a(), Op::Sub, b()), Op::Sub, c()), "a - b - c"},
        {x.bin(x.i(2), Op::Pow, x.bin(x.i(3), Op::Pow, x.i(4))), "2 ** 3 ** 4"},
        {x.bin(x.bin(x.i(2), Op::Pow, x.i(3)), Op::Pow, x.i(4)), "(2 ** 3) ** 4"},
        {x.un(UnaryOperator::USub, x.bin(a(), Op::Pow, x.i(2))), "-a ** 2"},
        {x.bin(x.un(UnaryOperator::USub, a()), Op::Pow, x.i(2)), "(-a) ** 2"},
        {x.un(UnaryOperator::Not, x.boolop(BooleanOperator::And, {a(), b()})), "not (a and b)"},
        {x.boolop(BooleanOperator::Or, {x.boolop(BooleanOperator::And, {a(), b()}), c()}), "a and b or c"},
        {x.boolop(BooleanOperator::And, {x.boolop(BooleanOperator::Or, {a(), b()}), c()}), "(a or b) and c"},
        {x.boolop(BooleanOperator::Or, {a(), x.boolop(BooleanOperator::Or, {b(), c()})}), "a or (b or c)"},
        {x.named("x", x.i(1)), "x := 1"},
        {x.call(x.name("f"), {x.named("x", x.i(1))}), "f((x := 1))"},
        // A tuple value keeps its parentheses: x := 1, 2 is another tree.
        {x.named("x", x.tuple({x.i(1), x.i(2)})), "x := (1, 2)"},
        {x.tuple({a(), b()}), "a, b"},
        {x.tuple({a()}), "a,"},
        {x.tuple({}), "()"},
        // A bare tuple with a starred element is no expression on its own.
        {x.tuple({x.starred(a()), b()}), "(*a, b)"},
        {x.subscript(c(), x.tuple({x.starred(a()), b()})), "c[*a, b]"},
        {x.arena.make<ExprList>(x.next(), x.list<Expr>({x.tuple({a(), b()})}), Ctx::Load), "[(a, b)]"},
        {x.subscript(a(), x.tuple({x.i(1), x.i(2)})), "a[1, 2]"},
        // A tuple bound of a slice keeps its parentheses: a[1, 2:3] is another tree.
        {x.subscript(a(), x.slice(Option<Expr>(x.tuple({x.i(1), x.i(2)})), Option<Expr>(x.i(3)))), "a[(1, 2):3]"},
        {x.subscript(a(), x.slice({}, {}, Option<Expr>(x.i(2)))), "a[::2]"},
        {x.subscript(a(), x.slice(Option<Expr>(x.i(1)), {})), "a[1:]"},
        {x.attr(x.bin(a(), Op::Add, b()), "c"), "(a + b).c"},
        {x.attr(x.i(1), "real"), "(1).real"},
        {x.attr(x.f(1.0), "real"), "1.0.real"},
        {x.call(x.lambda(nullptr, x.i(0)), {}), "(lambda: 0)()"},
        {x.arena.make<ExprIf>(x.next(), c(), x.arena.make<ExprIf>(x.next(), b(), a(), b()), c()),
         "(a if b else b) if c else c"},
        {x.arena.make<ExprIf>(x.next(), b(), a(), x.arena.make<ExprIf>(x.next(), c(), a(), b())),
         "a if b else a if c else b"},
        {x.arena.make<ExprCompare>(x.next(), x.list({ComparisonOperator::Lt}),
                                   x.list<Expr>({a(), x.arena.make<ExprCompare>(x.next(), x.list({ComparisonOperator::IsNot}),
                                                                                x.list<Expr>({b(), c()}))})),
         "a < (b is not c)"},
        {x.arena.make<ExprAwait>(x.next(), x.bin(a(), Op::Add, b())), "await (a + b)"},
        {x.bin(x.arena.make<ExprAwait>(x.next(), a()), Op::Pow, x.i(2)), "await a ** 2"},
        {x.arena.make<ExprYield>(x.next(), Option<Expr>(x.tuple({a(), b()}))), "yield a, b"},
        {x.arena.make<ExprYieldFrom>(x.next(), x.boolop(BooleanOperator::Or, {a(), b()})), "yield from (a or b)"},
        {x.call(x.name("f"), {x.arena.make<ExprYield>(x.next(), Option<Expr>())}), "f((yield))"},
        {x.starred(x.boolop(BooleanOperator::Or, {a(), b()})), "*(a or b)"},
    };
    for (const Case& c : cases) EXPECT_EQ(gen(c.e), c.text);
}

TEST(SourceGenerator, CallsComprehensionsAndLambdas) {
    Exprs x;
    auto n = [&](std::string_view s) { return x.name(s); };
    EXPECT_EQ(gen(x.call(n("f"), {x.generator(n("x"), x.for_in(n("x"), n("y")))})), "f(x for x in y)");
    EXPECT_EQ(gen(x.call(n("f"), {x.generator(n("x"), x.for_in(n("x"), n("y"))), n("z")})), "f((x for x in y), z)");
    // Keywords in source order among the positional arguments.
    Expr star_a = x.starred(n("a"));
    Keyword k = x.kw("k", x.i(1));
    Expr star_b = x.starred(n("b"));
    Keyword rest = x.kwargs(n("m"));
    EXPECT_EQ(gen(x.arena.make<ExprCall>(x.next(), n("f"),
                                         Arguments(x.next(), x.list<Expr>({star_a, star_b}), x.list({k, rest})))),
              "f(*a, k=1, *b, **m)");
    EXPECT_EQ(gen(x.arena.make<ExprListComp>(x.next(), n("x"),
                                             x.for_in(x.tuple({n("a"), n("b")}), x.arena.make<ExprIf>(x.next(), n("c"), n("p"), n("q")),
                                                      {n("x")}, true))),
              "[x async for a, b in (p if c else q) if x]");
    EXPECT_EQ(gen(x.arena.make<ExprDictComp>(x.next(), Option<Expr>(n("k")), n("v"), x.for_in(n("k"), n("d")))),
              "{k: v for k in d}");
    EXPECT_EQ(gen(x.arena.make<ExprDict>(x.next(), x.list({DictItem(Option<Expr>(), n("a")),
                                                            DictItem(Option<Expr>(x.str({x.part("b")})), x.i(1))}))),
              "{**a, 'b': 1}");
    EXPECT_EQ(gen(x.arena.make<ExprList>(x.next(), x.list<Expr>({x.starred(n("a")), x.starred(n("b"))}), Ctx::Load)),
              "[*a, *b]");
    EXPECT_EQ(gen(x.arena.make<ExprSet>(x.next(), Span<Expr>())), "set()");
    // lambda a, /, b=1, *args, c, **kw: 0
    auto* params = x.arena.make<Parameters>(x.next(), x.list({x.param("a")}), x.list({x.param("b", Option<Expr>(x.i(1)))}),
                                            Option<Box<Parameter>>(x.star("args")), x.list({x.param("c")}),
                                            Option<Box<Parameter>>(x.star("kw")));
    EXPECT_EQ(gen(x.lambda(params, x.i(0))), "lambda a, /, b=1, *args, c, **kw: 0");
    auto* keyword_only = x.arena.make<Parameters>(x.next(), Span<ParameterWithDefault>(), Span<ParameterWithDefault>(),
                                                  Option<Box<Parameter>>(), x.list({x.param("k")}), Option<Box<Parameter>>());
    EXPECT_EQ(gen(x.lambda(keyword_only, x.tuple({n("k")}))), "lambda *, k: (k,)");
    EXPECT_EQ(gen(x.lambda(nullptr, x.i(0))), "lambda: 0");
}

TEST(SourceGenerator, Numbers) {
    Exprs x;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Expr e;
        const char* text;
    };
    const Case cases[] = {
        {x.i(42), "42"},
        {x.arena.make<ExprNumberLiteral>(x.next(), NumberValue::from_int(IntValue::big(Text("0x1_0000_0000_0000_0000")))),
         "0x1_0000_0000_0000_0000"},
        {x.f(inf), "1e309"},
        {x.f(1e16), "1e+16"},
        {x.f(0.5), "0.5"},
        {x.c(0, inf), "1e309j"},
        {x.c(0, 0), "0j"},
        {x.c(0, 1.5), "1.5j"},
        {x.c(-0.0, 2), "2j"},
        {x.c(1, 2), "(1+2j)"},
        {x.c(1, -2), "(1-2j)"},
        {x.c(0, 1e20), "100000000000000000000j"},
        {x.c(inf, -inf), "(1e309-1e309j)"},
    };
    for (const Case& c : cases) EXPECT_EQ(gen(c.e), c.text);
}

TEST(SourceGenerator, StringAndBytesLiterals) {
    Exprs x;
    StringLiteralFlags dq = StringLiteralFlags().with_quote_style(Quote::Double);
    StringLiteralFlags raw = StringLiteralFlags().with_prefix(PlainStringPrefix::raw(false));
    StringLiteralFlags u = StringLiteralFlags().with_prefix(PlainStringPrefix::unicode());
    StringLiteralFlags triple = StringLiteralFlags().with_triple_quoted(true);
    struct Case {
        Expr e;
        const char* text;
    };
    const Case cases[] = {
        {x.str({x.part("it's")}), "\"it's\""},
        {x.str({x.part("say \"x\"", dq)}), "'say \"x\"'"},
        {x.str({x.part("a'\"b")}), "'a\\'\"b'"},
        {x.str({x.part("\\d+\n", raw)}), "r'\\d+\n'"},
        {x.str({x.part("x", u)}), "u'x'"},
        {x.str({x.part("line\nnext", triple)}), "'''line\\nnext'''"},
        {x.str({x.part("a"), x.part("b", dq)}), "'a' \"b\""},
        {x.str({x.part("tab\t\u00e9\u200b")}), "'tab\\t\u00e9\\u200b'"},
        {x.bytes("it's"), "b\"it's\""},
        {x.bytes(std::string_view("\x00\xff", 2)), "b'\\x00\\xff'"},
        {x.bytes("\\d", BytesLiteralFlags().with_prefix(RawOrRegularPrefix::raw(true))), "Rb'\\d'"},
        // Raw bytes that are not UTF-8 cannot be written raw.
        {x.bytes("\xff", BytesLiteralFlags().with_prefix(RawOrRegularPrefix::raw(false))), "b'\\xff'"},
    };
    for (const Case& c : cases) EXPECT_EQ(gen(c.e), c.text);
}

TEST(SourceGenerator, InterpolatedStrings) {
    Exprs x;
    auto n = [&](std::string_view s) { return x.name(s); };
    // f'{x!r:>{width}}'
    EXPECT_EQ(gen(x.fstr({x.field(n("x"), Conversion::Repr, {x.lit(">"), x.field(n("width"))})})), "f'{x!r:>{width}}'");
    // f'{ {1: 2} }': a field that starts with a brace gets a space.
    Expr dict = x.arena.make<ExprDict>(x.next(), x.list({DictItem(Option<Expr>(x.i(1)), x.i(2))}));
    EXPECT_EQ(gen(x.fstr({x.field(dict)})), "f'{ {1: 2}}'");
    EXPECT_EQ(gen(x.fstr({x.lit("{a}")})), "f'{{a}}'");
    EXPECT_EQ(gen(x.fstr({x.lit("it's \"q\"")})), "f'it\\'s \"q\"'");
    EXPECT_EQ(gen(x.fstr({x.lit("it's")}, FStringFlags().with_quote_style(Quote::Double))), "f\"it's\"");
    EXPECT_EQ(gen(x.fstr({x.lit("\\d{")}, FStringFlags().with_prefix(RawOrRegularPrefix::raw(false)))), "rf'\\d{{'");
    // A lambda keeps its parentheses: its colon would start the format spec.
    EXPECT_EQ(gen(x.fstr({x.field(x.lambda(nullptr, x.i(1)))})), "f'{(lambda: 1)}'");
    EXPECT_EQ(gen(x.fstr({x.field(x.tuple({n("a"), n("b")}))})), "f'{a, b}'");
    EXPECT_EQ(gen(x.fstr({x.field(x.named("y", x.i(1)))})), "f'{(y := 1)}'");
    // A debug text keeps the expression as written.
    Expr sum = x.bin(n("a"), Op::Add, x.i(1));
    EXPECT_EQ(gen(x.fstr({x.field(sum, Conversion::None, {}, Option<DebugText>(DebugText::make(x.arena, " ", "a+1", " = ")))})),
              "f'{ a+1 = }'");
    EXPECT_EQ(gen(x.arena.make<ExprTString>(
                  x.next(), TStringValue::single(x.arena, TString(x.next(), x.list<InterpolatedSegment>({x.lit("v"), x.field(n("v"))}),
                                                                  TStringFlags().with_triple_quoted(true))))),
              "t'''v{v}'''");
}

TEST(SourceGenerator, DeepChainsOnAnyStack) {
    Exprs x;
    Expr e = x.name("a");
    for (int k = 0; k < 20'000; ++k) e = x.bin(e, Op::Add, x.name("a"));
    std::string text = gen(e);
    EXPECT_EQ(text.size(), 1 + 20'000 * 4u);
    EXPECT_TRUE(text.starts_with("a + a + a"));
    EXPECT_EQ(text.find('('), std::string::npos);
}

TEST(ReplaceInfinity, EveryOccurrence) {
    EXPECT_EQ(replace_infinity("(inf-infj)"), "(1e309-1e309j)");
    EXPECT_EQ(replace_infinity("1.5"), "1.5");
}

}  // namespace
}  // namespace yarl::codegen
